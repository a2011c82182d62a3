#pragma once
// The objects through which the Steam service reports results: a callback runs for every
// broadcast of its result, a call result for the one asynchronous call whose handle it holds.
// Both register and unregister through the bridge's entry points.
#include <memory>

#include "runner/Steam/Steam_Bridge.h"

template <typename Owner, typename Result>
class CCallback final : public steam::CCallbackBase {
public:
    using Handler = void (Owner::*)(Result* result);

    // Registered at once for the result's callback id.
    CCallback(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler)
    {
        Steam_EntryPoints().RegisterCallback(this, Result::k_iCallback);
    }
    ~CCallback()
    {
        const SteamEntryPoints& api = Steam_EntryPoints();
        if ((m_nCallbackFlags & k_ECallbackFlagsRegistered) && api.UnregisterCallback) api.UnregisterCallback(this);
    }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    void Run(void* param, bool, steam::SteamAPICall_t) override { Run(param); }
    void Run(void* param) override { (m_owner->*m_handler)(static_cast<Result*>(param)); }
    int GetCallbackSizeBytes() override { return int(sizeof(Result)); }

private:
    Owner* m_owner;
    Handler m_handler;
};

template <typename Owner, typename Result>
class CCallResult final : public steam::CCallbackBase {
public:
    using Handler = void (Owner::*)(Result* result, bool ioFailure);

    CCallResult() { m_iCallback = Result::k_iCallback; }
    ~CCallResult() { Cancel(); }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;

    // Gives up a held handle first; handle 0 registers nothing.
    void Set(steam::SteamAPICall_t call, Owner* owner, Handler handler)
    {
        Cancel();
        m_call = call;
        m_owner = owner;
        m_handler = handler;
        if (call != steam::k_uAPICallInvalid) Steam_EntryPoints().RegisterCallResult(this, call);
    }
    bool IsActive() const { return m_call != steam::k_uAPICallInvalid; }
    void Cancel()
    {
        if (m_call == steam::k_uAPICallInvalid) return;
        const SteamEntryPoints& api = Steam_EntryPoints();
        if (api.UnregisterCallResult) api.UnregisterCallResult(this, m_call);
        m_call = steam::k_uAPICallInvalid;
    }

    // The handler may delete the owner and with it this object, so nothing is touched after.
    void Run(void* param, bool ioFailure, steam::SteamAPICall_t call) override
    {
        if (call != m_call) return;
        m_call = steam::k_uAPICallInvalid;
        (m_owner->*m_handler)(static_cast<Result*>(param), ioFailure);
    }
    void Run(void* param) override
    {
        m_call = steam::k_uAPICallInvalid;
        (m_owner->*m_handler)(static_cast<Result*>(param), false);
    }
    int GetCallbackSizeBytes() override { return int(sizeof(Result)); }

private:
    steam::SteamAPICall_t m_call = steam::k_uAPICallInvalid;
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// Every call owner still waiting for its result, so that shutdown can release those whose
// results will never come.
class SteamCallOwnerBase {
public:
    virtual ~SteamCallOwnerBase()
    {
        (m_prev ? m_prev->m_next : s_first) = m_next;
        if (m_next) m_next->m_prev = m_prev;
    }
    SteamCallOwnerBase(const SteamCallOwnerBase&) = delete;
    SteamCallOwnerBase& operator=(const SteamCallOwnerBase&) = delete;

    // Steam shutdown, before the library goes: each waiting owner is deleted (its handle given
    // up) without its handler.
    static void ReleaseAll()
    {
        while (s_first) delete s_first;
    }

protected:
    SteamCallOwnerBase() : m_next(s_first)
    {
        if (s_first) s_first->m_prev = this;
        s_first = this;
    }

private:
    inline static SteamCallOwnerBase* s_first = nullptr;
    SteamCallOwnerBase* m_prev = nullptr;
    SteamCallOwnerBase* m_next = nullptr;
};

// The owner of one asynchronous call, made on the heap for it: it deletes itself once its
// handler has run, and is released at once when Steam answered with handle 0 (no event ever
// follows then), as it is when Steam is down. Deleting it cancels a held handle.
template <typename Derived, typename Result>
class SteamCallOwner : public SteamCallOwnerBase {
public:
    static void Start(std::unique_ptr<Derived> owner, steam::SteamAPICall_t call)
    {
        if (call == steam::k_uAPICallInvalid || !Steam_IsInitialised()) return;
        SteamCallOwner* raw = owner.release();
        raw->m_result.Set(call, raw, &SteamCallOwner::Finish);
    }

protected:
    virtual void OnResult(Result* result, bool ioFailure) = 0;

private:
    void Finish(Result* result, bool ioFailure)
    {
        OnResult(result, ioFailure);
        delete this;
    }
    CCallResult<SteamCallOwner, Result> m_result;
};
