"""A second, independent CalDAV client for the sync tests (python3-caldav).

usage: caldav_peer.py SERVER USER PASSWORD COMMAND ARGS...
  put CALENDAR FILE         store the calendar object in FILE as a new item
  summary CALENDAR UID TEXT set the to-do's SUMMARY
  complete CALENDAR UID     tick the to-do off
  delete CALENDAR UID       remove the to-do
  raw CALENDAR UID          print the to-do's calendar object
  events-calendar NAME      make a calendar that takes events only; print its URL

Exit status 2 when the caldav package is missing, 1 on any other failure.
"""
import sys

try:
    import caldav
except ImportError:
    sys.exit(2)


def todo(calendar, uid):
    return calendar.todo_by_uid(uid)


def vtodo(obj):
    return next(c for c in obj.icalendar_instance.walk("VTODO"))


def main(argv):
    server, user, password, command = argv[1:5]
    args = argv[5:]
    client = caldav.DAVClient(url=server, username=user, password=password)
    if command == "events-calendar":
        cal = client.principal().make_calendar(name=args[0], supported_calendar_component_set=["VEVENT"])
        print(cal.url)
        return
    calendar = client.calendar(url=args[0])
    if command == "put":
        with open(args[1], encoding="utf-8") as f:
            calendar.save_todo(ical=f.read(), no_overwrite=True)
    elif command == "summary":
        obj = todo(calendar, args[1])
        comp = vtodo(obj)
        comp.pop("SUMMARY", None)
        comp.add("summary", args[2])
        obj.save()
    elif command == "complete":
        todo(calendar, args[1]).complete()
    elif command == "delete":
        todo(calendar, args[1]).delete()
    elif command == "raw":
        sys.stdout.write(todo(calendar, args[1]).data)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except SystemExit:
        raise
    except Exception as e:  # the test prints what failed
        sys.stderr.write("%s: %s\n" % (type(e).__name__, e))
        sys.exit(1)
