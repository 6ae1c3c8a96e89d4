#pragma once

#include "app/buildinfo.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs a Qt Test class with a QApplication whose settings live in a temporary
// XDG_CONFIG_HOME, set before anything can open the settings file, and whose data
// folder (where the recovery copies go) in a temporary XDG_DATA_HOME.
#define QUELLTOR_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir configHome;                                                                  \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());                               \
        QTemporaryDir dataHome;                                                                    \
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());                                   \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setApplicationName(QStringLiteral("Quelltor"));                          \
        QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));          \
        QCoreApplication::setOrganizationName(QStringLiteral("Quelltor"));                         \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Answers every modal dialog that opens while it lives, so that no test blocks on one.
// Message boxes are recorded as "title|text" before they are answered.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;

    explicit ModalAnswerer(Answer answer = {})
        : answer(std::move(answer))
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start(5);
    }

    QStringList messages;
    int answered = 0;

    static void closeDialog(QWidget *widget)
    {
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->close();
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == lastAnswered)
            return;
        lastAnswered = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            messages << box->windowTitle() + QLatin1Char('|') + box->text();
        ++answered;
        if (answer)
            answer(modal);
        else
            closeDialog(modal);
    }

    Answer answer;
    QTimer timer;
    QPointer<QWidget> lastAnswered;
};
