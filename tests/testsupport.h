#pragma once

#include "app/buildinfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// What a label, box or tool tip shows of `text`: in the automatic format, Qt renders a text
// that looks like markup as markup.
inline QString rendered(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    const bool markup
        = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Runs a Qt Test class with a QApplication whose settings live in a temporary
// XDG_CONFIG_HOME, set before anything can open the settings file, and whose data
// folder (where the recovery copies go) in a temporary XDG_DATA_HOME.
// The program gets a temporary folder of its own as TMPDIR and as its working folder: the
// test's QTemporaryDirs are made in it, and whatever falls back to the temporary or the
// working folder (a file dialog with no start folder, Qt's last visited folder, the parent
// of a test's folder) sees only what this program made, never other programs' files.
#define QUELLTOR_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir ownTemp(QDir::tempPath() + QLatin1Char('/')                                  \
                              + QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()              \
                              + QStringLiteral("-XXXXXX"));                                        \
        if (!ownTemp.isValid() || !QDir::setCurrent(ownTemp.path()))                               \
            qFatal("Cannot make the test's own temporary folder");                                 \
        qputenv("TMPDIR", ownTemp.path().toLocal8Bit());                                           \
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
        ModalWatch modalWatch;                                                                     \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Fails the running test when a modal window stays open longer than `bound`: a test that
// forgot to answer a dialog, or whose answer went wrong, then fails within seconds and names
// the window, instead of blocking until the test runner kills it. The bound only fires on a
// hang; every answer is given within milliseconds. One watch lives in every test program.
class ModalWatch : public QObject
{
public:
    static constexpr int bound = 5000; // ms

    ModalWatch()
    {
        connect(&timer, &QTimer::timeout, this, &ModalWatch::poll);
        timer.start(20);
    }

    // The window's title and what it asks, for a failure message.
    static QString describe(QWidget *widget)
    {
        QString text;
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            text = box->text();
        } else if (auto *input = qobject_cast<QInputDialog *>(widget)) {
            text = input->labelText();
        } else if (auto *files = qobject_cast<QFileDialog *>(widget)) {
            const auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            text = QStringLiteral("in %1, name field \"%2\"")
                       .arg(files->directory().absolutePath(), name ? name->text() : QString());
        } else {
            QStringList labels;
            for (const QLabel *label : widget->findChildren<QLabel *>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    labels << label->text();
            }
            text = labels.join(QStringLiteral(" / "));
        }
        return QStringLiteral("\"%1\" (%2): %3")
            .arg(widget->windowTitle(), QString::fromLatin1(widget->metaObject()->className()),
                 text);
    }

private:
    struct Open
    {
        QPointer<QWidget> widget;
        QElapsedTimer since;
        bool reported = false;
    };

    void poll()
    {
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](const Open &entry) {
                                      return !entry.widget || !entry.widget->isVisible();
                                  }),
                   open.end());
        QWidget *top = QApplication::activeModalWidget();
        if (!top)
            return;
        const bool known = std::any_of(open.begin(), open.end(),
                                       [top](const Open &entry) { return entry.widget == top; });
        if (!known) {
            open.push_back({top, {}, false});
            open.back().since.start();
        }
        for (Open &entry : open) {
            if (!entry.since.hasExpired(bound)) {
                // A reported window is closed, and whatever comes to the top in front of it,
                // until it is gone: an answer that keeps giving the same reply must not keep
                // it open.
                if (entry.reported) {
                    closeTop();
                    return;
                }
                continue;
            }
            QString message = QStringLiteral("A modal window stayed open for %1 s: %2")
                                  .arg(entry.since.elapsed() / 1000.0, 0, 'f', 1)
                                  .arg(describe(top));
            if (entry.widget != top)
                message += QStringLiteral(", in front of ") + describe(entry.widget);
            // Closing it lets the test go on to its end; a window that will not close ends
            // the program, which is still better than blocking until the runner's limit.
            if (entry.reported)
                qFatal("%s, and closing it did not end it", qPrintable(message));
            entry.reported = true;
            entry.since.restart();
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
            closeTop();
            return;
        }
    }

    static void closeTop()
    {
        QWidget *top = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QDialog *>(top))
            dialog->reject();
        else if (top)
            top->close();
    }

    QTimer timer;
    std::vector<Open> open;
};

// Answers every modal window that comes to the top while it lives, so that no test blocks on
// one: with `answer`, or by closing it. A window is answered again when it comes back to the
// top after a window it opened has closed (a file dialog whose "replace?" got No). Message
// boxes are recorded as "title|text" before they are answered.
//
// The answer runs from a queued call, not from the timer that found the window: a question
// the answer leads to (Qt's "replace?" of a file dialog) runs its own event loop, and a timer
// never fires again inside its own slot, so that question could never be answered.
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
            later(dialog, [dialog] { dialog->reject(); });
        else
            later(widget, [widget] { widget->close(); });
    }

    // Accepts the dialog as its OK button would, once the answer has returned.
    static void acceptDialog(QDialog *dialog)
    {
        later(dialog, [dialog] { dialog->accept(); });
    }

    // Presses `button` of a message box; a box without that button fails the test and is
    // closed.
    static void press(QWidget *widget, QMessageBox::StandardButton button)
    {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QAbstractButton *chosen = box ? box->button(button) : nullptr;
        if (!chosen) {
            QTest::qFail(qPrintable(QStringLiteral("No button %1 to press in %2")
                                        .arg(int(button))
                                        .arg(ModalWatch::describe(widget))),
                         __FILE__, __LINE__);
            closeDialog(widget);
            return;
        }
        later(chosen, [chosen] { chosen->click(); });
    }

    // Chooses `path` in a file dialog and accepts it, as a user typing the path into the
    // name field and pressing Return would. selectFile() alone is not enough: once the
    // shown dialog's name field has the focus, selectFile() leaves that field alone, and
    // accepting takes whatever name it still holds (the preselected one, or the folder the
    // dialog is in).
    static void chooseFile(QWidget *widget, const QString &path)
    {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        auto *name
            = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) {
            QTest::qFail(qPrintable(QStringLiteral("No file dialog with a name field to choose "
                                                   "%1 in: %2")
                                        .arg(path, ModalWatch::describe(widget))),
                         __FILE__, __LINE__);
            closeDialog(widget);
            return;
        }
        dialog->selectFile(path);
        name->setText(path);
        const QStringList chosen = dialog->selectedFiles();
        if (chosen.size() != 1
            || QFileInfo(chosen.first()).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
            QTest::qFail(qPrintable(QStringLiteral("The file dialog would take %1 for %2")
                                        .arg(chosen.join(QStringLiteral(", ")), path)),
                         __FILE__, __LINE__);
            closeDialog(widget);
            return;
        }
        acceptDialog(dialog);
    }

private:
    // Runs `action` from the event loop, or not at all when `target` is gone by then. A call
    // that cannot be queued would leave the window open, so it ends the program at once.
    template<typename Action>
    static void later(QObject *target, Action action)
    {
        if (!QMetaObject::invokeMethod(target, action, Qt::QueuedConnection))
            qFatal("Cannot queue the answer to a modal window");
    }

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == top)
            return;
        top = modal;
        if (!modal)
            return;
        // An answer that brings its window back again and again (the same file for a dialog
        // whose "replace?" is refused) would keep the event loop too busy for the watch to see
        // it; past a few rounds the window is left to the watch.
        comebacks.erase(std::remove_if(comebacks.begin(), comebacks.end(),
                                       [](const auto &entry) { return !entry.first; }),
                        comebacks.end());
        auto seen = std::find_if(comebacks.begin(), comebacks.end(),
                                 [modal](const auto &entry) { return entry.first == modal; });
        if (seen == comebacks.end())
            comebacks.emplace_back(modal, 0);
        else if (++seen->second > maxComebacks)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            messages << box->windowTitle() + QLatin1Char('|') + box->text();
        ++answered;
        later(this, [this, window = QPointer<QWidget>(modal)] {
            if (!window)
                return;
            if (answer)
                answer(window);
            else
                closeDialog(window);
        });
    }

    static constexpr int maxComebacks = 10;

    Answer answer;
    QTimer timer;
    QPointer<QWidget> top;
    std::vector<std::pair<QPointer<QWidget>, int>> comebacks;
};
