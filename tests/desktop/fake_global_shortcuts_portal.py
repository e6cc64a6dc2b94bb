#!/usr/bin/python3
"""A test implementation of the desktop portal's GlobalShortcuts interface.

It answers on the session bus as org.freedesktop.portal.Desktop, the way
xdg-desktop-portal's frontend does (requests answered by a Response signal on
their own object, sessions closed through their own object), so the program's
portal client can be tried where no real portal with shortcuts can run.
Control interface org.tivomar.Test.FakePortal: Press(id) sends Activated for
every session that bound that id; Calls() lists what was asked; SetAnswer(u)
makes later BindShortcuts answer with that response code.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts'
CONTROL = 'org.tivomar.Test.FakePortal'


def sender_part(sender):
    return sender[1:].replace('.', '_')


class Request(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal
        self.bound = []

    @dbus.service.method('org.freedesktop.portal.Session')
    def Close(self):
        self.portal.log('Close %s' % self.path)
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.calls = []
        self.sessions = {}
        self.answer = 0
        self.registered = {}

    def log(self, line):
        self.calls.append(line)

    def respond(self, sender, token, code, results):
        path = '%s/request/%s/%s' % (PATH, sender_part(sender), token)
        request = Request(self.bus, path)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature='sv'))
            request.remove_from_connection()
            return False
        # After the method's reply, as the real portal does.
        GLib.idle_add(send)
        return dbus.ObjectPath(path)

    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='ss', out_signature='v')
    def Get(self, interface, prop):
        if interface == SHORTCUTS and prop == 'version':
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.method('org.freedesktop.host.portal.Registry', in_signature='sa{sv}', sender_keyword='sender')
    def Register(self, app_id, options, sender=None):
        if sender in self.registered:
            raise dbus.exceptions.DBusException('already registered', name='org.freedesktop.portal.Error.Failed')
        self.registered[sender] = str(app_id)
        self.log('Register %s' % app_id)

    @dbus.service.method(SHORTCUTS, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        token = str(options['handle_token'])
        path = '%s/session/%s/%s' % (PATH, sender_part(sender), str(options['session_handle_token']))
        self.sessions[path] = Session(self.bus, path, self)
        self.log('CreateSession app=%s' % self.registered.get(sender, ''))
        return self.respond(sender, token, 0, {'session_handle': dbus.String(path)})

    @dbus.service.method(SHORTCUTS, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        token = str(options['handle_token'])
        listed = ['%s=%s' % (s[0], s[1].get('preferred_trigger', '')) for s in shortcuts]
        self.log('BindShortcuts %s' % ' '.join(listed))
        if self.answer != 0 or str(session) not in self.sessions:
            return self.respond(sender, token, self.answer or 2, {})
        self.sessions[str(session)].bound = [str(s[0]) for s in shortcuts]
        results = [dbus.Struct((s[0], {'description': s[1].get('description', ''),
                                        'trigger_description': s[1].get('preferred_trigger', '')}),
                               signature='sa{sv}') for s in shortcuts]
        return self.respond(sender, token, 0, {'shortcuts': dbus.Array(results, signature='(sa{sv})')})

    @dbus.service.signal(SHORTCUTS, signature='osta{sv}')
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature='s', out_signature='u')
    def Press(self, shortcut_id):
        pressed = 0
        for path, session in list(self.sessions.items()):
            if shortcut_id in session.bound:
                self.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(0),
                               dbus.Dictionary({'activation_token': 'fake-token'}, signature='sv'))
                pressed += 1
        return dbus.UInt32(pressed)

    @dbus.service.method(CONTROL, in_signature='', out_signature='as')
    def Calls(self):
        return self.calls

    @dbus.service.method(CONTROL, in_signature='u')
    def SetAnswer(self, code):
        self.answer = int(code)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    # Kept: the name is released when this object goes.
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    sys.stdout.write('ready\n')
    sys.stdout.flush()
    GLib.MainLoop().run()
    return portal, name


if __name__ == '__main__':
    main()
