#pragma once
// The save contract: check, ask, write.
//
// A save first reads and checks every value of its document and returns the first refusal
// (its message, the line and the field it concerns); then asks every question through the
// screen's CSaveQuestions; only then opens one CUnitOfWork and writes. It returns a
// CSaveOutcome, never a bare flag: saved, refused (nothing written), stopped by an answer
// (nothing written) or failed and rolled back (with the database's message).
//
// No message box and no question is shown while a unit of work is open: the screen shows
// the outcome's message after the save returned.

#include <QString>
#include <QStringList>

enum class SaveStatus {
    Saved,   // written and committed
    Refused, // a value or a rule refused the save; nothing written
    Stopped, // the operator answered No or Cancel; nothing written
    Failed,  // the database refused a write; everything rolled back
};

struct CSaveOutcome {
    SaveStatus status = SaveStatus::Saved;
    QString message; // what the operator is told: the refusal or the failure; for Saved a notice
                     // after the commit, if any; empty for a plain Stopped
    int line = -1;   // the document line the message concerns (0-based); -1: the header or none
    QString field;   // the field it concerns; empty: none
    QStringList notices; // what the writes left out (a line whose product is gone, …), told
                         // after the save returned, before the message

    bool Saved() const { return status == SaveStatus::Saved; }
    explicit operator bool() const { return Saved(); }
    bool operator==(SaveStatus s) const { return status == s; }

    static CSaveOutcome Done(const QString& notice = {}) { return {SaveStatus::Saved, notice, -1, {}, {}}; }
    static CSaveOutcome Refusal(const QString& message, int line = -1, const QString& field = {})
    {
        return {SaveStatus::Refused, message, line, field, {}};
    }
    static CSaveOutcome Stop(const QString& message = {}) { return {SaveStatus::Stopped, message, -1, {}, {}}; }
    static CSaveOutcome Failure(const QString& message) { return {SaveStatus::Failed, message, -1, {}, {}}; }
};

// The questions a save asks before it writes. The screen implements it with message boxes;
// tests answer from a table.
class CSaveQuestions {
public:
    virtual ~CSaveQuestions() = default;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& question) = 0;
    // Yes / No / Cancel: 1 for Yes, 0 for No, -1 for Cancel.
    virtual int Choose(const QString& question) { return Confirm(question) ? 1 : 0; }
    // A notice the operator reads before the save goes on (a line it leaves out); shown
    // before the unit of work opens.
    virtual void Notify(const QString& notice) { (void)notice; }
};
