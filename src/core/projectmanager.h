#pragma once

#include <QObject>
#include <QString>

// Holds the folder that is open as the project, or none, and announces every change.
class ProjectManager : public QObject
{
    Q_OBJECT

public:
    ProjectManager();

    QString projectPath() const { return path; }
    void openProject(const QString &path);
    void closeProject();

signals:
    void projectOpened(QString path);
    void projectClosed();

private:
    QString path;
};
