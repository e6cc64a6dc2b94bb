#pragma once

#include <QString>

namespace tivomar {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

inline QString AppTitle() { return QStringLiteral("Tivomar"); }

// Everything the program asks or tells the user goes through here, so that
// the logic can be driven by scripted answers in tests.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual MsgAnswer message(const QString& text, const QString& title, MsgIcon icon,
                              MsgButtons buttons) = 0;

    MsgAnswer inform(const QString& text, MsgIcon icon = MsgIcon::Information)
    {
        return message(text, AppTitle(), icon, MsgButtons::Ok);
    }
    bool ask(const QString& text, const QString& title = AppTitle())
    {
        return message(text, title, MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
    }
};

}  // namespace tivomar
