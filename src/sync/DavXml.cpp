/*
 * Parses WebDAV XML answers with a streaming reader that goes down one element level per function:
 * ParseMultiStatus walks the multistatus root, ReadResponse each response, ReadPropStat each
 * propstat and ReadProp each property. Each of these leaves the reader at the end of the element
 * it was called on, so the caller's readNextStartElement loop goes on with the next sibling.
 * Elements are matched by namespace URI and local name, so any prefix works, and unknown elements
 * are skipped whole. DavErrorConditions reads the child names of a DAV:error body in the same way.
 */
#include "sync/DavXml.h"

#include <QXmlStreamReader>

namespace tivomar {

namespace {

const QString Dav = QStringLiteral("DAV:");
const QString CalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

// Matches by namespace URI, not by prefix: d:href and D:href both match when their prefix is bound
// to DAV:.
bool Is(const QXmlStreamReader& r, const QString& ns, QLatin1String name)
{
    return r.namespaceUri() == ns && r.name() == name;
}

// The first DAV:href inside the current element, which is left behind.
QString ReadHref(QXmlStreamReader& r)
{
    QString href;
    while (r.readNextStartElement()) {
        // Only the first href is kept. Later ones and any other children are skipped, so the loop
        // still reaches the closing tag.
        if (href.isEmpty() && Is(r, Dav, QLatin1String("href")))
            href = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else
            r.skipCurrentElement();
    }
    return href;
}

void ReadProp(QXmlStreamReader& r, DavResource& res)
{
    // Properties the function does not know are skipped. A property that appears twice overwrites
    // the earlier value.
    while (r.readNextStartElement()) {
        if (Is(r, Dav, QLatin1String("getetag"))) {
            res.etag = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (Is(r, Dav, QLatin1String("displayname"))) {
            res.displayName = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (Is(r, Dav, QLatin1String("resourcetype"))) {
            while (r.readNextStartElement()) {
                if (Is(r, Dav, QLatin1String("collection")))
                    res.isCollection = true;
                else if (Is(r, CalDav, QLatin1String("calendar")))
                    res.isCalendar = true;
                // Moves past the child's end tag whether it matched or not. Without this, the next
                // readNextStartElement would meet the child's own end tag and end the loop early.
                r.skipCurrentElement();
            }
        } else if (Is(r, CalDav, QLatin1String("supported-calendar-component-set"))) {
            res.hasComponentSet = true;
            while (r.readNextStartElement()) {
                if (Is(r, CalDav, QLatin1String("comp")))
                    res.components << r.attributes().value(QLatin1String("name")).toString().toUpper();
                r.skipCurrentElement();
            }
        } else if (Is(r, Dav, QLatin1String("current-user-principal"))) {
            res.principalHref = ReadHref(r);
        } else if (Is(r, CalDav, QLatin1String("calendar-home-set"))) {
            res.homeSetHref = ReadHref(r);
        } else if (Is(r, CalDav, QLatin1String("calendar-data"))) {
            // The element's text, with entities already resolved by the reader, kept as UTF-8
            // bytes.
            res.calendarData = r.readElementText(QXmlStreamReader::SkipChildElements).toUtf8();
        } else {
            r.skipCurrentElement();
        }
    }
}

// The properties of one propstat; none unless its status is 2xx.
DavResource ReadPropStat(QXmlStreamReader& r)
{
    DavResource found;
    int status = 0;
    while (r.readNextStartElement()) {
        if (Is(r, Dav, QLatin1String("prop")))
            ReadProp(r, found);
        else if (Is(r, Dav, QLatin1String("status")))
            status = DavStatusCode(r.readElementText(QXmlStreamReader::SkipChildElements));
        else
            r.skipCurrentElement();
    }
    // Example: a propstat with status "HTTP/1.1 404 Not Found" gives 404 and so an empty resource,
    // which adds nothing in ReadResponse. A propstat with no status element keeps 0 and is dropped
    // as well.
    return status >= 200 && status <= 299 ? found : DavResource();
}

DavResource ReadResponse(QXmlStreamReader& r)
{
    DavResource res;
    QList<DavResource> stats;  // props may come before the href
    int status = 0;
    QString href;
    while (r.readNextStartElement()) {
        if (Is(r, Dav, QLatin1String("href"))) {
            href = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (Is(r, Dav, QLatin1String("status"))) {
            status = DavStatusCode(r.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (Is(r, Dav, QLatin1String("propstat"))) {
            stats << ReadPropStat(r);
        } else {
            r.skipCurrentElement();
        }
    }
    // Several 2xx propstats add up; others were left empty.
    for (const DavResource& s : stats) {
        if (!s.etag.isEmpty())
            res.etag = s.etag;
        if (!s.calendarData.isEmpty())
            res.calendarData = s.calendarData;
        if (!s.displayName.isEmpty())
            res.displayName = s.displayName;
        // Flags are OR-ed, so a resourcetype in any 2xx propstat counts. Components are replaced
        // rather than joined, and the last returned set wins.
        res.isCollection = res.isCollection || s.isCollection;
        res.isCalendar = res.isCalendar || s.isCalendar;
        if (s.hasComponentSet) {
            res.hasComponentSet = true;
            res.components = s.components;
        }
        if (!s.principalHref.isEmpty())
            res.principalHref = s.principalHref;
        if (!s.homeSetHref.isEmpty())
            res.homeSetHref = s.homeSetHref;
    }
    res.href = href;
    // Only the response-level status lands here. Propstat statuses never reach it.
    res.status = status;
    return res;
}

}  // namespace

int DavStatusCode(const QString& statusLine)
{
    // simplified() trims and collapses runs of whitespace, so "  HTTP/1.1   207 Multi-Status"
    // splits into HTTP/1.1, 207 and Multi-Status, and gives 207.
    const QStringList parts = statusLine.simplified().split(u' ');
    if (parts.size() < 2 || !parts[0].startsWith(QLatin1String("HTTP/")))
        return 0;
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    // A code outside 100–599, or one that is not a number as in "HTTP/1.1 OK", gives 0.
    return ok && code >= 100 && code <= 599 ? code : 0;
}

DavMultiStatus ParseMultiStatus(const QByteArray& xml)
{
    DavMultiStatus out;
    QXmlStreamReader r(xml);
    // Only the first element is checked. A document with any other root is refused before anything
    // else is read from it.
    if (!r.readNextStartElement() || !Is(r, Dav, QLatin1String("multistatus"))) {
        out.problem = r.hasError() ? QStringLiteral("The server's answer is not XML (%1).").arg(r.errorString())
                                   : QStringLiteral("The server's answer is not a WebDAV multistatus.");
        return out;
    }
    while (r.readNextStartElement()) {
        if (Is(r, Dav, QLatin1String("response"))) {
            DavResource res = ReadResponse(r);
            // A response without an href cannot be matched to an item, so it is dropped.
            if (!res.href.isEmpty())
                out.resources << res;
        } else if (Is(r, Dav, QLatin1String("sync-token"))) {
            out.syncToken = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            r.skipCurrentElement();
        }
    }
    // Reading on to the end finds damage after the last response too.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    if (r.hasError()) {
        // Responses that were read cleanly before the error are discarded as well.
        out.resources.clear();
        out.problem = QStringLiteral("The server's answer is damaged XML (line %1: %2).")
                          .arg(r.lineNumber())
                          .arg(r.errorString());
    }
    return out;
}

QStringList DavErrorConditions(const QByteArray& xml)
{
    QStringList names;
    QXmlStreamReader r(xml);
    // Only a DAV:error root counts. The local names of its direct children are collected, while
    // their namespaces and contents are ignored. For example, a C:no-uid-conflict child holding a
    // D:href gives just no-uid-conflict.
    if (!r.readNextStartElement() || !Is(r, Dav, QLatin1String("error")))
        return names;
    while (r.readNextStartElement()) {
        names << r.name().toString();
        r.skipCurrentElement();
    }
    return names;
}

}  // namespace tivomar
