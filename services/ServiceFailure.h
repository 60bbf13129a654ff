#pragma once

#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

// Failures of the remote parties are logged here; both categories show warnings by default.
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue) // "aurelo.catalogue": the SOAP catalogue service
Q_DECLARE_LOGGING_CATEGORY(lcWebApi)    // "aurelo.webapi": the web site's JSON API

// Why a request to a remote party ended without a usable answer. The services report it;
// the window and the panels decide what the listener sees.
struct ServiceFailure
{
    enum Kind
    {
        None = 0,
        Network,    // no connection, refused, reset, timed out
        HttpStatus, // the server answered with an error status
        BadAnswer,  // an answer that cannot be read (or a fault the service reported)
    };

    Kind kind = None;
    int httpStatus = 0;
    QString detail; // the technical text (from the network layer or the SOAP runtime)

    bool isFailure() const { return kind != None; }
    // "无法连接服务器" for network failures, "加载失败" for the others.
    QString title() const;
    // One line for the listener: what went wrong, in Chinese, with the detail when known.
    QString reason() const;

    static ServiceFailure network(const QString &detail) { return {Network, 0, detail}; }
    static ServiceFailure status(int code, const QString &detail = {}) { return {HttpStatus, code, detail}; }
    static ServiceFailure badAnswer(const QString &detail) { return {BadAnswer, 0, detail}; }
};

Q_DECLARE_METATYPE(ServiceFailure)
