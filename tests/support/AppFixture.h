#pragma once
// A fixture that points the application object at a temporary home with a fresh database
// made from the built-in schema, records message boxes instead of showing them, stands in
// for the program that opens written files (none unless a test says so; files asked to open
// are recorded), and puts everything back afterwards.
#include "core/FileProgram.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "support/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CDbConnection& Db() { return *theApp.m_pConnection; }
    // Answer given to the next message boxes (IDOK, IDYES, IDNO …).
    int m_nAnswer = IDOK;
    QStringList m_messages;
    // Whether this computer has a program for written files (workbooks), and the files it
    // was asked to open.
    bool m_bFileProgram = false;
    QStringList m_opened;
    CTempHome m_home;

private:
    MessageBoxHook m_oldHook;
    CFileProgram m_oldProgram;
};
