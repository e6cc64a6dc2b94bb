/*
 * Speaks CalDAV over blocking requests. Each public call builds an XML body with XmlBody and hands
 * it to Send, which waits in a local event loop, follows up to five redirects itself and, on TLS
 * errors, accepts only the account's pinned certificate. Failure turns an unwanted answer into a
 * DavError with a sentence for the user. MultiStatus wraps Send for calls that must get a 207 and
 * resolves the parsed hrefs against the address the answer came from. Abort sets a flag that Send
 * checks before and during every request, and cancels the reply under way through canceller_ on
 * the client's thread.
 */
#include "sync/CalDavClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QUuid>
#include <QXmlStreamWriter>

namespace tivomar {

namespace {

const QString Dav = QStringLiteral("DAV:");
const QString CalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QByteArray XmlType = "application/xml; charset=utf-8";
const int MaxRedirects = 5;
// FetchItems asks for at most this many hrefs per REPORT; 120 hrefs make batches of 50, 50 and 20.
const int MultigetBatch = 50;

// A request body: the root element with the DAV and CalDAV prefixes bound,
// filled by body; every text goes through the writer's escaping.
template <class Fill>
QByteArray XmlBody(const QString& ns, const QString& root, Fill body)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    // Declared before the root starts, so both prefixes are bound on the root and usable in every
    // element body writes.
    w.writeNamespace(Dav, QStringLiteral("d"));
    w.writeNamespace(CalDav, QStringLiteral("c"));
    w.writeStartElement(ns, root);
    body(w);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray PropfindBody(const QList<std::pair<QString, QString>>& props)
{
    // Each (namespace, local name) pair becomes an empty element inside d:prop, naming a property
    // the server should report.
    return XmlBody(Dav, QStringLiteral("propfind"), [&](QXmlStreamWriter& w) {
        w.writeStartElement(Dav, QStringLiteral("prop"));
        for (const auto& [ns, name] : props)
            w.writeEmptyElement(ns, name);
        w.writeEndElement();
    });
}

// The server's words from an error body, without markup, short enough for
// a message box.
QString ServerText(const QByteArray& body)
{
    // Only the first 4000 bytes are read; every tag is then stripped and whitespace runs collapse.
    // Text over 300 characters is cut to 300 plus "...".
    QString text = QString::fromUtf8(body.left(4000));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("...");
    return text;
}

bool SameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QUrl WithSlash(QUrl url)
{
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

QString PathOf(const QUrl& url) { return url.path(QUrl::FullyEncoded); }

// The port that pins and refused certificates are keyed by: 80 only for http, 443 for every other
// scheme without an explicit port.
int PortOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("http") ? 80 : 443); }

}  // namespace

QString CertificatePin(const QString& host, int port, const QByteArray& sha256)
{
    // Host lower-cased and digest in lower-case hex, so the same server and certificate always
    // give the same string.
    return QStringLiteral("%1:%2 %3").arg(host.toLower()).arg(port).arg(QString::fromLatin1(sha256.toHex()));
}

bool PinAccepts(const QString& pin, const QString& host, int port, const QByteArray& sha256)
{
    // An empty digest never matches. The stored pin is trimmed and compared without case, so a pin
    // written in upper-case hex still matches.
    return !sha256.isEmpty() && pin.trimmed().compare(CertificatePin(host, port, sha256), Qt::CaseInsensitive) == 0;
}

QString ShownFingerprint(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

struct CalDavClient::Answer {
    QUrl url;              // where the answer came from, after redirects
    int status = 0;        // 0: no HTTP answer
    QByteArray reason;
    QByteArray body;
    QByteArray etag;
    QString networkError;  // when status is 0
    UntrustedCertificate certificate;  // refused, when the error is that
};

CalDavClient::CalDavClient(const CalDavAccount& account)
    : account_(account), network_(std::make_unique<QNetworkAccessManager>()), canceller_(std::make_unique<QObject>())
{
    // Manual, so Send sees every 3xx and decides itself where to go next and whether to send
    // credentials there.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CalDavClient::~CalDavClient() = default;

void CalDavClient::Abort()
{
    // The flag is atomic and can be set from any thread; current_ is only touched on the client's
    // thread, which is why its abort is queued to canceller_.
    aborted_ = true;
    QMetaObject::invokeMethod(
        canceller_.get(),
        [this] {
            if (current_)
                current_->abort();
        },
        Qt::QueuedConnection);
}

QUrl CalDavClient::ServerUrl(const QString& href) const
{
    // A path-only href takes its scheme, host and port from the account's address.
    return account_.url.resolved(QUrl(href, QUrl::TolerantMode));
}

QString CalDavClient::NewItemHref(const QUrl& calendar, const QString& uid)
{
    // Every character but the unreserved ones is percent-encoded, slashes
    // included, so no UID can name a place outside the collection.
    const QByteArray name = uid.toUtf8().toPercentEncoding();
    // The path gets a trailing slash first; calendar path "/cal" and uid "a b" give
    // "/cal/a%20b.ics".
    return PathOf(WithSlash(calendar)) + QString::fromLatin1(name) + QStringLiteral(".ics");
}

CalDavClient::Answer CalDavClient::Send(const QByteArray& verb, const QUrl& target, const QByteArray& body,
                                        const QByteArray& contentType,
                                        const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    Answer answer;
    QUrl url = target;
    // Hop 0 is the request itself, so at most five redirects are followed.
    for (int hop = 0; hop <= MaxRedirects; ++hop) {
        if (aborted_) {
            // A stopped client answers with status 0, which Failure reports as no answer with this
            // text.
            answer = Answer();
            answer.url = url;
            answer.networkError = QStringLiteral("the sync was stopped");
            return answer;
        }
        QNetworkRequest request(url);
        // The timeout fires when no data has moved for timeoutMs_, not after a fixed total time.
        request.setTransferTimeout(timeoutMs_);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Basic credentials go only to the account's own scheme, host and port; after a redirect
        // elsewhere the request goes without them.
        if (!account_.user.isEmpty() && SameServer(url, account_.url)) {
            const QByteArray pair = account_.user.toUtf8() + ':' + account_.password.toUtf8();
            request.setRawHeader("Authorization", "Basic " + pair.toBase64());
        }
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // Deleted here rather than later: a worker may send thousands of
        // requests before its own event loop runs again.
        const std::unique_ptr<QNetworkReply> reply(network_->sendCustomRequest(request, verb, body));
        UntrustedCertificate refused;
        // The handler only runs inside loop.exec() below, while refused is still in scope, so
        // capturing it by reference holds.
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                         [this, r = reply.get(), &refused](const QList<QSslError>& errors) {
                             // The peer's certificate, else the first non-null one the errors
                             // name; its SHA-256 is what the pin is checked against.
                             QSslCertificate certificate = r->sslConfiguration().peerCertificate();
                             for (const QSslError& e : errors) {
                                 if (certificate.isNull())
                                     certificate = e.certificate();
                             }
                             const QByteArray digest = certificate.isNull()
                                 ? QByteArray()
                                 : certificate.digest(QCryptographicHash::Sha256);
                             const QUrl at = r->url();
                             // Exactly the certificate the user accepted for this server.
                             if (PinAccepts(account_.pinnedCertificate, at.host(), PortOf(at), digest)) {
                                 r->ignoreSslErrors();
                                 return;
                             }
                             QStringList problems;
                             for (const QSslError& e : errors)
                                 problems << e.errorString();
                             // Kept only when the pin does not match; the reply then fails with no
                             // HTTP status and refused is copied into the answer.
                             refused = UntrustedCertificate{at.host(), PortOf(at), digest, problems.join(QStringLiteral("; "))};
                         });
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // current_ is set before the flag is tested: an Abort before this test is seen here, one
        // after it queues a call that runs inside loop.exec() and aborts this reply.
        current_ = reply.get();
        if (aborted_)
            reply->abort();
        // A reply that already finished, for example one aborted just above, has emitted finished
        // already and would never quit the loop.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        current_ = nullptr;
        answer = Answer();
        answer.url = url;
        // Without an HTTP answer the attribute is empty and toInt() gives 0, the "no answer"
        // status.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        // An aborted reply is closed: nothing to read, and reading would warn.
        if (reply->isOpen())
            answer.body = reply->readAll();
        answer.etag = reply->rawHeader("ETag");
        if (answer.status == 0) {
            answer.networkError = aborted_ ? QStringLiteral("the sync was stopped") : reply->errorString();
            answer.certificate = refused;
        }
        const QByteArray location = reply->rawHeader("Location");
        const bool redirect = answer.status == 301 || answer.status == 302 || answer.status == 303
            || answer.status == 307 || answer.status == 308;
        // Anything but a redirect, or a redirect without Location, is the final answer.
        if (!redirect || location.isEmpty())
            return answer;
        // Resolved against the current address, so a relative Location works.
        const QUrl next = url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        // Never from an encrypted connection to a plain one.
        if (!next.isValid() || (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")))
            return answer;
        // The next hop resends the same verb, body and headers to the new address.
        url = next;
    }
    // Reached only when the sixth answer is a redirect too; that 3xx answer is returned and
    // callers treat it as a failure.
    return answer;
}

DavError CalDavClient::Failure(const QByteArray& verb, const QUrl& url, const Answer& answer) const
{
    // Cases are checked in order: refused certificate, no answer, 401, then any other status with
    // the server's text.
    DavError error;
    error.status = answer.status;
    const QString where = QStringLiteral("%1 %2").arg(QString::fromLatin1(verb), url.toDisplayString(QUrl::RemoveUserInfo));
    // A refused certificate takes precedence over the network error text, since it carries the
    // fingerprint the user may accept.
    if (answer.status == 0 && !answer.certificate.sha256.isEmpty()) {
        const UntrustedCertificate& c = answer.certificate;
        error.certificate = c;
        error.message = QStringLiteral("The certificate of %1:%2 could not be verified (%3). Its SHA-256 fingerprint is "
                                       "%4. It is used only once accepted in Options › Sync... (Find Calendars).")
                            .arg(c.host)
                            .arg(c.port)
                            .arg(c.problems, ShownFingerprint(c.sha256));
        return error;
    }
    if (answer.status == 0) {
        error.message = QStringLiteral("%1: no answer from the server (%2).").arg(where, answer.networkError);
        return error;
    }
    // "404 Not Found", or "404" alone when the server gave no reason phrase.
    const QString status = QStringLiteral("%1 %2").arg(answer.status).arg(QString::fromUtf8(answer.reason)).trimmed();
    if (answer.status == 401) {
        error.message = QStringLiteral("The server refused the user name or password (%1).").arg(status);
        return error;
    }
    const QString text = ServerText(answer.body);
    error.message = text.isEmpty() ? QStringLiteral("%1: the server answered %2.").arg(where, status)
                                   : QStringLiteral("%1: the server answered %2: %3").arg(where, status, text);
    return error;
}

DavResult<DavMultiStatus> CalDavClient::MultiStatus(const QByteArray& verb, const QUrl& url, int depth,
                                                    const QByteArray& body)
{
    DavResult<DavMultiStatus> out;
    // The Depth header tells the server whether to describe only url (0) or url and its direct
    // members (1).
    const Answer answer = Send(verb, url, body, XmlType, {{"Depth", QByteArray::number(depth)}});
    if (answer.status != 207) {
        out.error = Failure(verb, url, answer);
        // A success status that is not 207 gets its own message in place of Failure's.
        if (answer.status >= 200 && answer.status <= 299)
            out.error.message = QStringLiteral("%1 %2: the server answered %3 where a WebDAV multistatus (207) was due.")
                                    .arg(QString::fromLatin1(verb), url.toDisplayString(QUrl::RemoveUserInfo))
                                    .arg(answer.status);
        return out;
    }
    // When parsing fails the error is set, but the resources read so far are still resolved and
    // returned in value.
    out.value = ParseMultiStatus(answer.body);
    if (!out.value.ok()) {
        out.error.status = answer.status;
        out.error.message = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(verb),
                                                            url.toDisplayString(QUrl::RemoveUserInfo),
                                                            out.value.problem);
    }
    // Later hrefs are read against where the answer came from.
    for (DavResource& r : out.value.resources)
        r.href = PathOf(answer.url.resolved(QUrl(r.href, QUrl::TolerantMode)));
    // Principal and home hrefs become full URLs with scheme and host, since Discover uses them as
    // request targets; item hrefs stay paths.
    for (DavResource& r : out.value.resources) {
        if (!r.principalHref.isEmpty())
            r.principalHref = answer.url.resolved(QUrl(r.principalHref, QUrl::TolerantMode)).toString();
        if (!r.homeSetHref.isEmpty())
            r.homeSetHref = answer.url.resolved(QUrl(r.homeSetHref, QUrl::TolerantMode)).toString();
    }
    return out;
}

DavResult<CalendarHome> CalDavClient::Discover()
{
    DavResult<CalendarHome> out;
    // The well-known path keeps the account's scheme, host and port and replaces its path.
    const QUrl wellKnown = account_.url.resolved(QUrl(QStringLiteral("/.well-known/caldav")));
    const bool bare = account_.url.path().isEmpty() || account_.url.path() == QLatin1String("/");
    const QList<QUrl> tries = bare ? QList<QUrl>{wellKnown, account_.url} : QList<QUrl>{account_.url, wellKnown};
    const QByteArray principalBody =
        PropfindBody({{Dav, QStringLiteral("current-user-principal")}, {CalDav, QStringLiteral("calendar-home-set")}});
    DavError firstError;
    for (const QUrl& url : tries) {
        const DavResult<DavMultiStatus> found = MultiStatus("PROPFIND", url, 0, principalBody);
        if (!found.ok()) {
            // A 401 or a refused certificate replaces an earlier error and ends the search;
            // otherwise only the first error is kept.
            const bool refused = found.error.status == 401 || found.error.certificateRefused();
            if (firstError.message.isEmpty() || refused)
                firstError = found.error;
            if (refused)
                break;  // the other address would be refused alike
            continue;
        }
        // The first resource that names a principal wins.
        for (const DavResource& r : found.value.resources) {
            if (!r.principalHref.isEmpty()) {
                out.value.principal = QUrl(r.principalHref);
                break;
            }
        }
        if (out.value.principal.isValid())
            break;
    }
    if (!out.value.principal.isValid()) {
        out.error = firstError;
        // A 401 or certificate error is shown as it is; anything else, or no error at all, becomes
        // the not-a-CalDAV-server message with the first error appended after a space.
        if (out.error.message.isEmpty() || (out.error.status != 401 && !out.error.certificateRefused()))
            out.error.message = QStringLiteral("The server at %1 names no calendar user (current-user-principal); "
                                               "is it a CalDAV server?%2")
                                    .arg(account_.url.toDisplayString(QUrl::RemoveUserInfo),
                                         firstError.message.isEmpty() ? QString() : u' ' + firstError.message);
        return out;
    }
    const DavResult<DavMultiStatus> home = MultiStatus(
        "PROPFIND", out.value.principal, 0, PropfindBody({{CalDav, QStringLiteral("calendar-home-set")}}));
    if (!home.ok()) {
        out.error = home.error;
        return out;
    }
    for (const DavResource& r : home.value.resources) {
        if (!r.homeSetHref.isEmpty()) {
            // The home gets a trailing slash so that names later resolved against it land inside
            // it.
            out.value.home = WithSlash(QUrl(r.homeSetHref));
            return out;
        }
    }
    // The principal stays in value; the error marks the result as failed.
    out.error.message = QStringLiteral("The server names no calendar home (calendar-home-set) for %1.")
                            .arg(out.value.principal.toDisplayString(QUrl::RemoveUserInfo));
    return out;
}

DavResult<QList<CalendarInfo>> CalDavClient::ListCalendars(const QUrl& home)
{
    DavResult<QList<CalendarInfo>> out;
    // Depth 1 lists home itself and its direct members; home is not a calendar and is dropped by
    // the test below.
    const DavResult<DavMultiStatus> found =
        MultiStatus("PROPFIND", WithSlash(home), 1,
                    PropfindBody({{Dav, QStringLiteral("resourcetype")},
                                  {Dav, QStringLiteral("displayname")},
                                  {CalDav, QStringLiteral("supported-calendar-component-set")}}));
    if (!found.ok()) {
        out.error = found.error;
        return out;
    }
    for (const DavResource& r : found.value.resources) {
        // No component set means every component (RFC 4791, 5.2.3).
        if (!r.isCalendar || (r.hasComponentSet && !r.components.contains(QLatin1String("VTODO"))))
            continue;
        CalendarInfo info;
        // The href is made a full URL with the account's scheme and host.
        info.url = ServerUrl(r.href);
        info.displayName = r.displayName;
        out.value << info;
    }
    return out;
}

DavResult<QUrl> CalDavClient::MakeCalendar(const QUrl& home, const QString& displayName)
{
    DavResult<QUrl> out;
    // A random UUID segment with a trailing slash under home: home "/cal" gives "/cal/<uuid>/".
    const QUrl url = WithSlash(home).resolved(QUrl(QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/'));
    const QByteArray body = XmlBody(CalDav, QStringLiteral("mkcalendar"), [&](QXmlStreamWriter& w) {
        w.writeStartElement(Dav, QStringLiteral("set"));
        w.writeStartElement(Dav, QStringLiteral("prop"));
        w.writeTextElement(Dav, QStringLiteral("displayname"), displayName);
        w.writeStartElement(CalDav, QStringLiteral("supported-calendar-component-set"));
        w.writeEmptyElement(CalDav, QStringLiteral("comp"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("VTODO"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    const Answer answer = Send("MKCALENDAR", url, body, XmlType, {});
    // Only 201 Created counts as success.
    if (answer.status != 201) {
        out.error = Failure("MKCALENDAR", url, answer);
        return out;
    }
    out.value = url;
    return out;
}

DavResult<SyncCollectionChanges> CalDavClient::SyncCollection(const QUrl& calendar, const QString& token)
{
    DavResult<SyncCollectionChanges> out;
    const QUrl url = WithSlash(calendar);
    const QByteArray body = XmlBody(Dav, QStringLiteral("sync-collection"), [&](QXmlStreamWriter& w) {
        w.writeTextElement(Dav, QStringLiteral("sync-token"), token);
        // With an empty token the server reports every member, which is the initial sync.
        w.writeTextElement(Dav, QStringLiteral("sync-level"), QStringLiteral("1"));
        w.writeStartElement(Dav, QStringLiteral("prop"));
        w.writeEmptyElement(Dav, QStringLiteral("getetag"));
        w.writeEndElement();
    });
    const Answer answer = Send("REPORT", url, body, XmlType, {{"Depth", "0"}});
    if (answer.status != 207) {
        // A token the server has forgotten (RFC 6578, 3.2), in the ways
        // servers say so.
        const bool refused = !token.isEmpty()
            && (answer.status == 403 || answer.status == 409 || answer.status == 412 || answer.status == 418
                || DavErrorConditions(answer.body).contains(QLatin1String("valid-sync-token")));
        // A refused token sets tokenRefused without an error, so ok() holds and the caller lists
        // the items instead. With an empty token, any status other than 207 is an error.
        if (refused)
            out.value.tokenRefused = true;
        else
            out.error = Failure("REPORT", url, answer);
        return out;
    }
    const DavMultiStatus status = ParseMultiStatus(answer.body);
    if (!status.ok()) {
        out.error.status = answer.status;
        out.error.message = QStringLiteral("REPORT %1: %2").arg(url.toDisplayString(QUrl::RemoveUserInfo), status.problem);
        return out;
    }
    // Compared against the address the answer came from, after redirects, as MultiStatus does.
    const QString collection = PathOf(answer.url);
    for (const DavResource& r : status.resources) {
        const QString href = PathOf(answer.url.resolved(QUrl(r.href, QUrl::TolerantMode)));
        if (href == collection) {
            // A 507 on the collection itself means the answer was cut short and more changes wait.
            out.value.truncated = out.value.truncated || r.status == 507;
            continue;
        }
        // Hrefs ending in a slash are member collections, not items.
        if (href.endsWith(u'/'))
            continue;
        // 404 means removed; status 0 or any 2xx means new or changed; other statuses are dropped.
        if (r.status == 404)
            out.value.removed << href;
        else if (r.status == 0 || (r.status >= 200 && r.status <= 299))
            out.value.changed << DavItemRef{href, r.etag};
    }
    out.value.token = status.syncToken;
    // A missing token fails the call even though changed and removed are filled, since the next
    // sync could not start from it.
    if (out.value.token.isEmpty()) {
        out.error.status = answer.status;
        out.error.message = QStringLiteral("REPORT %1: the server's answer holds no sync token.")
                                .arg(url.toDisplayString(QUrl::RemoveUserInfo));
    }
    return out;
}

DavResult<QList<DavItemRef>> CalDavClient::ListItems(const QUrl& calendar)
{
    DavResult<QList<DavItemRef>> out;
    const DavResult<DavMultiStatus> found = MultiStatus(
        "PROPFIND", WithSlash(calendar), 1,
        PropfindBody({{Dav, QStringLiteral("resourcetype")}, {Dav, QStringLiteral("getetag")}}));
    if (!found.ok()) {
        out.error = found.error;
        return out;
    }
    // The hrefs were already resolved to encoded paths by MultiStatus, so the collection is
    // compared in the same form.
    const QString collection = PathOf(WithSlash(calendar));
    bool sawCollection = false;
    for (const DavResource& r : found.value.resources) {
        if (r.href == collection) {
            sawCollection = true;
            continue;
        }
        // Members are skipped as collections by their resourcetype or by a trailing slash.
        if (r.isCollection || r.href.endsWith(u'/'))
            continue;
        out.value << DavItemRef{r.href, r.etag};
    }
    // An answer that names only the collection is an empty calendar and succeeds; one that names
    // nothing is an error with status 207.
    if (!sawCollection && out.value.isEmpty()) {
        // An answer that does not even name the collection lists nothing
        // we could trust as "the calendar is empty".
        out.error.status = 207;
        out.error.message = QStringLiteral("PROPFIND %1: the server's answer does not describe the calendar.")
                                .arg(calendar.toDisplayString(QUrl::RemoveUserInfo));
    }
    return out;
}

DavResult<FetchedItems> CalDavClient::FetchItems(const QUrl& calendar, const QStringList& hrefs)
{
    DavResult<FetchedItems> out;
    const QUrl url = WithSlash(calendar);
    // Batches are sent in order; a failing batch returns at once with the earlier batches' items
    // still in value but ok() false.
    for (qsizetype start = 0; start < hrefs.size(); start += MultigetBatch) {
        const QStringList batch = hrefs.mid(start, MultigetBatch);
        const QByteArray body = XmlBody(CalDav, QStringLiteral("calendar-multiget"), [&](QXmlStreamWriter& w) {
            w.writeStartElement(Dav, QStringLiteral("prop"));
            w.writeEmptyElement(Dav, QStringLiteral("getetag"));
            w.writeEmptyElement(CalDav, QStringLiteral("calendar-data"));
            w.writeEndElement();
            for (const QString& href : batch)
                w.writeTextElement(Dav, QStringLiteral("href"), href);
        });
        const DavResult<DavMultiStatus> found = MultiStatus("REPORT", url, 1, body);
        if (!found.ok()) {
            out.error = found.error;
            return out;
        }
        // Matched by exact string, so each href the caller passes must equal the path the server
        // gives back; any the server leaves out count as missing.
        QStringList unanswered = batch;
        for (const DavResource& r : found.value.resources) {
            unanswered.removeAll(r.href);
            // 404 or 410, or a response without calendar data, counts the href as missing rather
            // than as an item.
            if (r.status == 404 || r.status == 410)
                out.value.missing << r.href;
            else if (!r.calendarData.isEmpty())
                out.value.items << DavItem{r.href, r.etag, r.calendarData};
            else
                out.value.missing << r.href;
        }
        out.value.missing << unanswered;
    }
    return out;
}

DavResult<QString> CalDavClient::PutItem(const QString& href, const QByteArray& data, const QString& etag)
{
    DavResult<QString> out;
    const QUrl url = ServerUrl(href);
    // An empty etag sends If-None-Match: *, so the PUT fails if anything already exists at href;
    // otherwise If-Match limits it to that version.
    const QList<std::pair<QByteArray, QByteArray>> condition =
        etag.isEmpty() ? QList<std::pair<QByteArray, QByteArray>>{{"If-None-Match", "*"}}
                       : QList<std::pair<QByteArray, QByteArray>>{{"If-Match", etag.toUtf8()}};
    const Answer answer = Send("PUT", url, data, "text/calendar; charset=utf-8", condition);
    if (answer.status < 200 || answer.status > 299) {
        out.error = Failure("PUT", url, answer);
        return out;
    }
    // The ETag from the response header, empty when the server sent none.
    out.value = QString::fromUtf8(answer.etag);
    return out;
}

DavResult<bool> CalDavClient::DeleteItem(const QString& href, const QString& etag)
{
    DavResult<bool> out;
    const QUrl url = ServerUrl(href);
    QList<std::pair<QByteArray, QByteArray>> condition;
    if (!etag.isEmpty())
        condition.append({"If-Match", etag.toUtf8()});
    const Answer answer = Send("DELETE", url, QByteArray(), QByteArray(), condition);
    // Already gone counts as success with value false; any other status outside 2xx is an error.
    if (answer.status == 404 || answer.status == 410)
        return out;
    if (answer.status < 200 || answer.status > 299) {
        out.error = Failure("DELETE", url, answer);
        return out;
    }
    out.value = true;
    return out;
}

}  // namespace tivomar
