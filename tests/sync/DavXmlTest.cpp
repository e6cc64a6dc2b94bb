/*
 * Tests ParseMultiStatus, DavErrorConditions and DavStatusCode on hand-written WebDAV bodies. The
 * readable cases check that resource types, display names, component sets, etags, calendar data,
 * per-response status and the sync token come through, and that elements are matched by namespace
 * rather than by prefix. The damaged cases check that any body which cannot be read whole yields a
 * problem and an empty resource list.
 */
#include "sync/DavXml.h"

#include <gtest/gtest.h>

using namespace tivomar;

namespace {

// Wraps response elements in a multistatus root that binds d to DAV: and c to the CalDAV
// namespace, so each case writes only its responses.
QByteArray MultiStatus(const char* inner)
{
    return QByteArray("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">")
        + inner + "</d:multistatus>";
}

TEST(DavXml, ReadsTheResourcesAndTheirProperties)
{
    const DavMultiStatus s = ParseMultiStatus(MultiStatus(
        "<d:response><d:href>/anna/tasks/</d:href><d:propstat><d:prop>"
        "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>Tasks &amp; more</d:displayname>"
        "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/><c:comp name=\"vevent\"/></c:supported-calendar-component-set>"
        "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
        // A property the server does not have comes in a 404 propstat.
        "<d:propstat><d:prop><d:getetag>\"no\"</d:getetag></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>"
        "</d:response>"
        "<d:response><d:href>/anna/tasks/a.ics</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag>"
        "<c:calendar-data><![CDATA[BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n]]></c:calendar-data></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
        "<d:response><d:href>/anna/tasks/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:sync-token>http://radicale.org/ns/sync/abc</d:sync-token>"));
    ASSERT_TRUE(s.ok()) << s.problem.toStdString();
    // Three responses: the calendar collection, one item with etag and data, and one gone item
    // that carries only a status.
    ASSERT_EQ(s.resources.size(), 3);
    const DavResource& cal = s.resources[0];
    EXPECT_TRUE(cal.isCollection && cal.isCalendar);
    EXPECT_EQ(cal.displayName, QStringLiteral("Tasks & more"));
    EXPECT_TRUE(cal.hasComponentSet);
    // The second comp is written in lower case and expected upper case, so component names come
    // out uppercased.
    EXPECT_EQ(cal.components, QStringList({QStringLiteral("VTODO"), QStringLiteral("VEVENT")}));
    // The only etag for the collection sat in the 404 propstat, so a property the server reports
    // missing must not be read as a value.
    EXPECT_TRUE(cal.etag.isEmpty());
    EXPECT_EQ(s.resources[1].etag, QStringLiteral("\"e1\""));
    EXPECT_TRUE(s.resources[1].calendarData.startsWith("BEGIN:VCALENDAR"));
    EXPECT_EQ(s.resources[2].status, 404);
    EXPECT_EQ(s.syncToken, QStringLiteral("http://radicale.org/ns/sync/abc"));
}

TEST(DavXml, ReadsThePrincipalAndHomeWithAnyPrefix)
{
    // Here DAV: is the default namespace and CalDAV uses the prefix C; the home href comes after
    // an unknown child, and the href nested inside an unrelated element must be taken as neither
    // principal nor home.
    const DavMultiStatus s = ParseMultiStatus(
        "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><response><href>/</href><propstat><prop>"
        "<current-user-principal><href>/principals/anna/</href></current-user-principal>"
        "<C:calendar-home-set><unknown/><href>/calendars/anna/</href></C:calendar-home-set>"
        "<X:other xmlns:X=\"urn:x\"><X:deep><href>/nope/</href></X:deep></X:other>"
        "</prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>");
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.resources.size(), 1);
    EXPECT_EQ(s.resources[0].principalHref, QStringLiteral("/principals/anna/"));
    EXPECT_EQ(s.resources[0].homeSetHref, QStringLiteral("/calendars/anna/"));
}

struct BadAnswer {
    const char* name;
    QByteArray body;
};

class DamagedAnswers : public ::testing::TestWithParam<BadAnswer> {};

// A damaged answer is a problem, never a shorter list that could read as
// "these items are gone".
TEST_P(DamagedAnswers, GiveAProblemAndNoResources)
{
    const DavMultiStatus s = ParseMultiStatus(GetParam().body);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.resources.isEmpty());
}

// Each body names its test through the lambda below. CutOff keeps only the first 120 bytes of a
// valid start, and BrokenAfterAResponse has one whole response before the break, which must not
// survive as a shorter list.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DamagedAnswers,
    ::testing::Values(
        BadAnswer{"Empty", QByteArray()},
        BadAnswer{"Html", QByteArray("<html><body>Bad gateway</body></html>")},
        BadAnswer{"PlainText", QByteArray("Internal error")},
        BadAnswer{"WrongNamespace", QByteArray("<multistatus xmlns=\"urn:x\"></multistatus>")},
        BadAnswer{"CutOff", MultiStatus("<d:response><d:href>/a.ics</d:href>").left(120)},
        BadAnswer{"BrokenAfterAResponse",
                  QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a.ics</d:href></d:response>"
                             "<d:response><d:href>/b.ics</d:href></d:respo")},
        BadAnswer{"MismatchedTags", MultiStatus("<d:response><d:href>/a.ics</d:propstat></d:response>")}),
    [](const ::testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.name); });

TEST(DavXml, ErrorConditionsAndStatusLines)
{
    // Gives the local names of the children of a DAV: error element, and nothing for other
    // elements or for text that is not XML.
    EXPECT_EQ(DavErrorConditions("<?xml version=\"1.0\"?><error xmlns=\"DAV:\"><valid-sync-token /></error>"),
              QStringList{QStringLiteral("valid-sync-token")});
    EXPECT_TRUE(DavErrorConditions("<html/>").isEmpty());
    EXPECT_TRUE(DavErrorConditions("not xml").isEmpty());
    // The number after the HTTP version is taken, with surrounding and doubled spaces allowed; a
    // line without the version, without a code or with a non-number gives 0.
    EXPECT_EQ(DavStatusCode(QStringLiteral("HTTP/1.1 404 Not Found")), 404);
    EXPECT_EQ(DavStatusCode(QStringLiteral("  HTTP/1.1  200 OK ")), 200);
    EXPECT_EQ(DavStatusCode(QStringLiteral("HTTP/1.1")), 0);
    EXPECT_EQ(DavStatusCode(QStringLiteral("200 OK")), 0);
    EXPECT_EQ(DavStatusCode(QStringLiteral("HTTP/1.1 abc")), 0);
}

}  // namespace
