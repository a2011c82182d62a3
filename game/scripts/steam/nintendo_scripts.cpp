// The console layer the rest of the game calls on every platform: the start-up hook and the hook
// after every write or deletion of the game's files, both doing nothing here, and the console's
// user accounts as structs that ask the console's account built-ins (which answer -1 here, so no
// script of this game makes them).
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(init_nintendo)
KSL_VAR(nintendo_save)
KSL_VAR(nintendo_get_current_account)
KSL_VAR(NintendoAccounts)
KSL_VAR(NintendoPlayer)
KSL_VAR(count)
KSL_VAR(current)
KSL_VAR(players)
KSL_VAR(player_id)
KSL_VAR(nickname)
KSL_VAR(GetAccounts)
KSL_VAR(GetNickname)

KSL_SCRIPT(init_nintendo) { return {}; }

KSL_SCRIPT(nintendo_save) { return {}; }

// The first open account's index, or undefined.
KSL_SCRIPT(nintendo_get_current_account)
{
    const Value accounts = ksl::switch_accounts_get_accounts(c);
    for (Value i = 0; i < accounts; i = i + 1)
        if (bool(ksl::switch_accounts_is_user_open(c, i))) return i;
    return {};
}

// (account index): undefined or missing counts as account 0.
KSL_CONSTRUCTOR(NintendoPlayer)
{
    const Value index = c.arg(0);
    c.self()[v::player_id] = index == Value() ? Value(0) : index;
    c.self()[v::nickname] = ksl::switch_accounts_get_nickname(c, c.self()[v::player_id]);
    return {};
}

KSL_METHOD(NintendoPlayer, SetPlayerID)
{
    c.self()[v::player_id] = c.arg(0);
    ksl::callMember(c, c.self(), v::GetNickname);
    return {};
}

KSL_METHOD(NintendoPlayer, SetCurrentPlayer)
{
    c.self()[v::player_id] = ksl::call(c, c.global()[v::nintendo_get_current_account]);
    ksl::callMember(c, c.self(), v::GetNickname);
    return {};
}

KSL_METHOD(NintendoPlayer, GetNickname)
{
    c.self()[v::nickname] = ksl::switch_accounts_get_nickname(c, c.self()[v::player_id]);
    return {};
}

KSL_CONSTRUCTOR(NintendoAccounts)
{
    c.self()[v::current] = -1;
    c.self()[v::count] = -1;
    c.self()[v::players] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    ksl::callMember(c, c.self(), v::GetAccounts);
    return {};
}

KSL_METHOD(NintendoAccounts, GetAccounts)
{
    c.self()[v::count] = ksl::switch_accounts_get_accounts(c);
    c.self()[v::current] = ksl::call(c, c.global()[v::nintendo_get_current_account]);
    Value players = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; Value(i) < Value(c.self()[v::count]); ++i) players[i] = NintendoPlayer(c, i);
    c.self()[v::players] = players;
    return {};
}

namespace {
// The member of the open account's player; undefined when no account is open or the index
// lies outside players.
Value CurrentPlayers(ksl::Frame& c, const ksl::Var& member)
{
    const Value current = c.self()[v::current], players = c.self()[v::players];
    if (current.isUndefined() || current < Value(0) || !(current < ksl::array_length(c, players))) return {};
    return ksl::at(players[current.i32()], member);
}
}  // namespace

KSL_METHOD(NintendoAccounts, GetCurrentNickname) { return CurrentPlayers(c, v::nickname); }

KSL_METHOD(NintendoAccounts, GetCurrentID) { return CurrentPlayers(c, v::player_id); }

KSL_GLOBAL_SCRIPT(nintendo_scripts)
{
    c.global()[v::init_nintendo] = c.method(ksl_Script_init_nintendo, c.self().get());
    c.global()[v::NintendoAccounts] = c.method(NintendoAccounts.routine());
    c.global()[v::NintendoPlayer] = c.method(NintendoPlayer.routine());
    c.global()[v::nintendo_save] = c.method(ksl_Script_nintendo_save, c.self().get());
    c.global()[v::nintendo_get_current_account] = c.method(ksl_Script_nintendo_get_current_account, c.self().get());
    return {};
}
