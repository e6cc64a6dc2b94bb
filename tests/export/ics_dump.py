"""Reads an iCalendar file with the icalendar package and prints one line per
VTODO: UID, SUMMARY, DUE, DTSTART, STATUS, COMPLETED, PRIORITY, CATEGORIES,
RRULE, DESCRIPTION, TRIGGER, tab-separated (tabs and line breaks in values
shown as \\t and \\n). Exit status 2 when the package is missing. When
vobject is installed too, the file must also read there, with the same
to-dos, and every repeating one must start on its DTSTART."""
import sys

try:
    import icalendar
except ImportError:
    sys.exit(2)


def text(value):
    if value is None:
        return ""
    if isinstance(value, list):
        return ",".join(text(v) for v in value)
    if hasattr(value, "cats"):
        return ",".join(str(c) for c in value.cats)
    if hasattr(value, "dt"):
        return value.dt.isoformat()
    if isinstance(value, icalendar.vRecur):
        return value.to_ical().decode()
    return str(value).replace("\t", "\\t").replace("\n", "\\n")


with open(sys.argv[1], "rb") as f:
    data = f.read()
cal = icalendar.Calendar.from_ical(data)
if cal.name != "VCALENDAR" or str(cal.get("version")) != "2.0" or not cal.get("prodid"):
    sys.exit("not a VCALENDAR 2.0 with a PRODID")
for todo in cal.walk("VTODO"):
    if not todo.get("dtstamp"):
        sys.exit("a VTODO without DTSTAMP")
    alarms = todo.walk("VALARM")
    trigger = ""
    if alarms:
        a = alarms[0]
        related = a["trigger"].params.get("RELATED", "START")
        trigger = "%s %s %s" % (a.get("action"), related, a.decoded("trigger"))
    fields = [todo.get(k) for k in ("uid", "summary", "due", "dtstart", "status", "completed",
                                     "priority", "categories", "rrule", "description")]
    print("\t".join([text(v) for v in fields] + [trigger]))

try:
    import vobject
except ImportError:
    vobject = None
if vobject:
    other = vobject.readOne(data.decode("utf-8"))
    todos = other.contents.get("vtodo", [])
    if sorted(t.uid.value for t in todos) != sorted(str(t["uid"]) for t in cal.walk("VTODO")):
        sys.exit("vobject reads other to-dos")
    for t in todos:
        if hasattr(t, "rrule"):
            first = t.getrruleset(addRDate=True)[0]
            if first.date() != t.dtstart.value:
                sys.exit("the series of %s does not start on its DTSTART" % t.uid.value)
