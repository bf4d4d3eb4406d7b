#pragma once
// A server role and its password, given to libpq as parameters of their own (never written
// into a conninfo text); empty: the credentials libpq finds itself (the environment, ~/.pgpass,
// a service file).
#include <QByteArray>
#include <QString>

struct CDbLogin {
    QString user;
    QByteArray password;
    // The name the session gives the server (its application_name), when not the conninfo's.
    QString application;
    bool IsEmpty() const { return user.isEmpty(); }
};
