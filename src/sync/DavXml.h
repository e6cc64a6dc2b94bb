#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tivomar {

// One resource of a WebDAV multistatus answer with the properties the sync
// asks for; a property the server did not return stays empty.
struct DavResource {
    QString href;               // as the server wrote it
    int status = 0;             // the response's own status (a removal: 404); 0 when it has none
    QString etag;
    QByteArray calendarData;
    QString displayName;
    bool isCollection = false;
    bool isCalendar = false;
    bool hasComponentSet = false;  // supported-calendar-component-set was returned
    QStringList components;        // its component names (VTODO, VEVENT...)
    QString principalHref;         // current-user-principal
    QString homeSetHref;           // calendar-home-set
};

struct DavMultiStatus {
    QList<DavResource> resources;
    QString syncToken;
    QString problem;  // set when the answer cannot be read
    bool ok() const { return problem.isEmpty(); }
};

// Reads a DAV:multistatus body. Properties count only from a propstat whose
// status is 2xx. Malformed XML, or another root element, gives a problem,
// never a partial list that could pass for a complete one.
DavMultiStatus ParseMultiStatus(const QByteArray& xml);

// The names of the conditions in a DAV:error body ("valid-sync-token",
// "no-uid-conflict"...); empty when the body is no such element.
QStringList DavErrorConditions(const QByteArray& xml);

// The code of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404); 0
// when it is none.
int DavStatusCode(const QString& statusLine);

}  // namespace tivomar
