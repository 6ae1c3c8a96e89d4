#pragma once

#include "testsupport.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointingDevice>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QWheelEvent>

// Helpers shared by the editor's test programs.

inline QSettings storedSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
                     QStringLiteral("Quelltor"));
}

// Writes a key into the file the editor's Settings reads; both share the
// process-wide cache of QSettings, so the next accessor call sees the value.
inline void store(const QString &key, const QVariant &value)
{
    storedSettings().setValue(key, value);
}

inline void clearStoredSettings()
{
    storedSettings().clear();
}

// A touchpad scrolls a tab bar by pixels without changing the current tab.
inline void scrollByPixels(QTabBar *bar, int pixels)
{
    static QPointingDevice touchpad(
        QStringLiteral("touchpad"), 4711, QInputDevice::DeviceType::TouchPad,
        QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll
            | QInputDevice::Capability::PixelScroll,
        1, 3);
    const QPointF position = bar->rect().center();
    QWheelEvent event(position, bar->mapToGlobal(position), QPoint(-pixels, 0), QPoint(-pixels, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false,
                      Qt::MouseEventNotSynthesized, &touchpad);
    QApplication::sendEvent(bar, &event);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answers each "Speichern unter" dialog with the next of `targets` (an empty one
// cancels; none left cancels too) and records the folder each dialog started in.
// The file dialog's question whether to replace an existing file gets
// `replaceAnswer`, any other question with Yes and No gets `questionAnswer`; any
// other modal window is closed.
struct SaveDialogAnswer
{
    QStringList targets;
    QStringList startFolders;
    QMessageBox::StandardButton replaceAnswer = QMessageBox::No;
    QMessageBox::StandardButton questionAnswer = QMessageBox::No;

    int dialogs() const { return startFolders.size(); }

    ModalAnswerer::Answer answer()
    {
        return [this](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
                const bool replacing = qobject_cast<QFileDialog *>(box->parentWidget());
                box->button(replacing ? replaceAnswer : questionAnswer)->click();
                return;
            }
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                ModalAnswerer::closeDialog(widget);
                return;
            }
            startFolders.append(dialog->directory().absolutePath());
            const QString target = targets.isEmpty() ? QString() : targets.takeFirst();
            if (target.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(target);
            // Accepting may ask whether to replace the file; a timer does not fire
            // again inside its own slot, so the answer is given from a queued call
            // and the question can be answered by the next poll.
            if (!QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection))
                qFatal("the file dialog has no accept slot");
        };
    }
};
