/*
 * Changes the open project's path and signals it, staying silent when a call would change nothing.
 */
#include "core/projectmanager.h"

ProjectManager::ProjectManager() = default;

void ProjectManager::openProject(const QString &newPath)
{
    if (newPath == path)
        return;
    path = newPath;
    emit projectOpened(path);
}

void ProjectManager::closeProject()
{
    if (path.isEmpty())
        return;
    path.clear();
    emit projectClosed();
}
