#pragma once
// The unapplied draft: changes to a KAVRO.CFG that the pages showed and that
// were neither applied nor discarded when the run had to end without asking
// (a logout, SIGTERM), kept in Lumarc's state folder so that the next start
// can offer them back.
//
// One draft at a time, the file "unapplied-draft" in the state folder: a
// first line "LUMARC-UNAPPLIED-DRAFT 1", then one "Name=value" line each for
// the file the changes belong to (its canonical path), the size and content
// digest (ContentDigest; drafts of earlier versions hold a SHA-256 there) of
// what that file held when the pages showed it, the command-line edit's text
// and every managed setting by its key, and last "End=" and the SHA-256
// of all the lines before it. Texts are percent-encoded bytes (paths as the
// file system names them, the command line as UTF-8), so that any byte
// survives. A file that is not whole, or that holds a value out of range, is
// damaged and gives no draft.
#include "core/EmulatorSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumarc {

struct UnappliedDraft {
    QString configFile;              // the KAVRO.CFG the changes belong to, canonical
    qint64 shownSize = -1;           // what the file held when the pages showed it: its size
    QByteArray shownDigest;          // and its digest (raw bytes); empty with the size -1: not known
    EmulatorSettingsRecord settings; // the settings as the pages showed them
    QString commandLine;             // the text of the command-line edit
    friend bool operator==(const UnappliedDraft&, const UnappliedDraft&) = default;
};

// The SHA-256 of the bytes, as the draft's last line holds it.
QByteArray DraftDigest(QByteArrayView bytes);

QByteArray EncodeUnappliedDraft(const UnappliedDraft& draft);
// nullopt when the bytes are not a whole draft. A setting missing from the
// draft (one that a later version added) takes its default; a line of an
// unknown name is skipped.
std::optional<UnappliedDraft> DecodeUnappliedDraft(QByteArrayView bytes);

// Where the draft is kept: "unapplied-draft" in the state folder.
QString UnappliedDraftPath();

// Keeps the draft, replacing the one kept before, whole or not at all.
// Answers why it could not, as one sentence naming the file; empty when kept.
QString SaveUnappliedDraft(const UnappliedDraft& draft);

struct UnappliedDraftRead {
    std::optional<UnappliedDraft> draft; // nullopt: none is kept, or it is damaged
    // Why the draft kept could not be read, or that it is damaged, as one
    // sentence naming the file; empty when there is none or it was read.
    QString error;
};
UnappliedDraftRead LoadUnappliedDraft();

// Lets the draft go; a draft that is not there is no failure. Answers why it
// could not, naming the file; empty when it is gone.
QString DropUnappliedDraft();

// Whether the draft's file still holds what it held when the pages showed
// it. A file that is not there holds nothing (an empty file is alike); a
// file that cannot be read, or whose earlier bytes are not known, has
// changed.
bool DraftFileUnchanged(const UnappliedDraft& draft);

} // namespace lumarc
