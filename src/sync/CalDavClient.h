#pragma once

#include "sync/DavXml.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace tivomar {

struct CalDavAccount {
    QUrl url;          // the server, the principal or the calendar collection
    QString user;      // empty: no credentials are sent
    QString password;
    // A certificate the user accepted for one server although it could not
    // be verified, as CertificatePin() writes it; empty: none.
    QString pinnedCertificate = QString();
};

// "host:port sha-256-in-hex": the certificate with that fingerprint is the
// one accepted for that server, and no other that fails verification.
QString CertificatePin(const QString& host, int port, const QByteArray& sha256);
bool PinAccepts(const QString& pin, const QString& host, int port, const QByteArray& sha256);
// The fingerprint as people compare it: "AB:CD:...".
QString ShownFingerprint(const QByteArray& sha256);

// A server's certificate that could not be verified and is not pinned.
struct UntrustedCertificate {
    QString host;
    int port = 0;
    QByteArray sha256;  // empty: no certificate to tell about
    QString problems;   // why it failed, in the TLS library's words
    QString pin() const { return CertificatePin(host, port, sha256); }
};

// What went wrong with a request: the HTTP status (0 when no answer came)
// and a sentence for the user with the server's own words.
struct DavError {
    int status = 0;
    QString message;
    UntrustedCertificate certificate;  // when the server's certificate was refused
    bool preconditionFailed() const { return status == 412; }
    bool certificateRefused() const { return !certificate.sha256.isEmpty(); }
};

template <class T>
struct DavResult {
    T value{};
    DavError error;
    bool ok() const { return error.message.isEmpty(); }
};

struct CalendarHome {
    QUrl principal;
    QUrl home;
};

struct CalendarInfo {
    QUrl url;
    QString displayName;
};

// An item of a calendar collection: its path on the server and its ETag.
struct DavItemRef {
    QString href;  // absolute path, percent-encoded
    QString etag;
};

struct DavItem {
    QString href;
    QString etag;
    QByteArray data;
};

struct SyncCollectionChanges {
    QList<DavItemRef> changed;  // new or changed since the token
    QStringList removed;        // hrefs gone since the token
    QString token;              // the token to send next time
    bool tokenRefused = false;  // the server no longer knows the token: list instead
    bool truncated = false;     // more changes wait: ask again with token
};

struct FetchedItems {
    QList<DavItem> items;
    QStringList missing;  // hrefs the server no longer has
};

// A CalDAV client (RFC 4791, RFC 6578) over Qt Network. Each call blocks
// in a local event loop until its answer is in, so the object is made for a
// worker thread: create it, use it and delete it on that thread (it owns a
// QNetworkAccessManager). Certificates are verified, and one that fails is
// used only when it is the account's pinned one; credentials go only to the
// account's own server, also after a redirect.
class CalDavClient {
public:
    explicit CalDavClient(const CalDavAccount& account);
    ~CalDavClient();
    CalDavClient(const CalDavClient&) = delete;
    CalDavClient& operator=(const CalDavClient&) = delete;

    // No answer within ms (without any data moving) fails the request.
    void setTimeout(int ms) { timeoutMs_ = ms; }

    // Stops the request under way and fails every later one ("stopped"),
    // so a quit need not wait for the network. Safe from any thread while
    // the client exists.
    void Abort();
    bool aborted() const { return aborted_; }

    // The user's principal and calendar home: current-user-principal asked
    // of the account's address and of /.well-known/caldav, then
    // calendar-home-set of the principal.
    DavResult<CalendarHome> Discover();

    // The calendars under home that accept to-dos.
    DavResult<QList<CalendarInfo>> ListCalendars(const QUrl& home);

    // Creates a calendar for to-dos under home named displayName; its
    // address is new, so no existing collection is touched.
    DavResult<QUrl> MakeCalendar(const QUrl& home, const QString& displayName);

    // What changed in calendar since token (empty: everything), RFC 6578.
    DavResult<SyncCollectionChanges> SyncCollection(const QUrl& calendar, const QString& token);

    // Every item of calendar with its ETag (when the token is refused). A
    // calendar that is not there is an error, never an empty list.
    DavResult<QList<DavItemRef>> ListItems(const QUrl& calendar);

    // The data of the items at hrefs (calendar-multiget, in batches).
    DavResult<FetchedItems> FetchItems(const QUrl& calendar, const QStringList& hrefs);

    // Stores data at href: a new item when etag is empty (If-None-Match: *),
    // else only over that version (If-Match). The value is the new ETag,
    // empty when the server did not say. A 412 means someone was first.
    DavResult<QString> PutItem(const QString& href, const QByteArray& data, const QString& etag);

    // Removes the item at href if it still has etag. The value is false
    // when it was already gone.
    DavResult<bool> DeleteItem(const QString& href, const QString& etag);

    // The href of a new item named after uid in calendar.
    static QString NewItemHref(const QUrl& calendar, const QString& uid);

private:
    struct Answer;
    Answer Send(const QByteArray& verb, const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                const QList<std::pair<QByteArray, QByteArray>>& headers);
    DavError Failure(const QByteArray& verb, const QUrl& url, const Answer& answer) const;
    // A request whose answer must be a multistatus (207).
    DavResult<DavMultiStatus> MultiStatus(const QByteArray& verb, const QUrl& url, int depth,
                                                 const QByteArray& body);
    QUrl ServerUrl(const QString& href) const;

    CalDavAccount account_;
    std::unique_ptr<QNetworkAccessManager> network_;
    // Lives on the client's thread: an abort asked from elsewhere runs there,
    // where the current reply may be touched.
    std::unique_ptr<QObject> canceller_;
    QNetworkReply* current_ = nullptr;
    std::atomic<bool> aborted_ = false;
    int timeoutMs_ = 60000;
};

}  // namespace tivomar
