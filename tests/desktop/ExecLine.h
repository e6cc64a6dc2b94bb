#pragma once

#include <QString>
#include <QStringList>

// Reads an Exec value of a desktop entry back into its arguments, the way
// a session starts it: string escapes first, then quotes, then %%.
inline QStringList ParseExecValue(const QString& value, bool* ok = nullptr)
{
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            text += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n == u'r' ? QChar(u'\r')
                  : n == u's' ? QChar(u' ') : n;
        } else {
            text += value[i];
        }
    }
    QStringList args;
    QString current;
    bool inArg = false, quoted = false, good = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 >= text.size() || !QStringLiteral("\"`$\\").contains(text[i + 1]))
                    good = false;
                else
                    current += text[++i];
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == u'"') {
            quoted = inArg = true;
        } else {
            // Characters that must be quoted may not stand bare.
            if (QStringLiteral("\"'\\><~|&;$*?#()`").contains(c))
                good = false;
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        good = false;
    if (inArg)
        args << current;
    for (QString& a : args) {
        QString plain;
        for (int i = 0; i < a.size(); ++i) {
            if (a[i] == u'%') {
                if (i + 1 < a.size() && a[i + 1] == u'%')
                    ++i;
                else
                    good = false;  // a field code; the entry should have none
            }
            plain += a[i];
        }
        a = plain;
    }
    if (ok)
        *ok = good;
    return args;
}

// The value of key in a desktop entry's text, empty when missing.
inline QString DesktopEntryValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}
