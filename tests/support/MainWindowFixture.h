#pragma once
// Helpers for tests that drive the main window or its dialogs: the program's
// font, the scripted registry, and answering a modal dialog of our own while
// it runs for real.
#include "support/ScriptedPlatform.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace lumarc::test {

// The child of that name and type; a missing control ends the test run, as
// a form without it is broken.
template <class T>
T* Child(const QObject* parent, const QString& name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        qFatal("no control named %s", qPrintable(name));
    return child;
}

// The application font the program uses (call once, in initTestCase).
void UseProgramFont();

// Lumarc's key, "Software\Lumarc".
QString LumarcKey();
// Writes string values into the scripted registry and saves it.
void StoreRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name,
                         const QString& value);
// A string value of the scripted registry; nullopt when missing.
std::optional<QString> StoredRegistryString(ScriptedPlatform& platform, const QString& keyPath,
                                            const QString& name);
// Replaces the registry file with the text (REGEDIT4 format).
void WriteRegistryFile(ScriptedPlatform& platform, const QByteArray& text);

// Once a modal dialog is open, calls act with it (polling the event loop for
// up to five seconds). Arm it before the call that opens the dialog.
void WhenModalShown(const std::function<void(QWidget*)>& act);

} // namespace lumarc::test
