// Helpers shared by the report engine's source files (ZeqRep*.cpp).
#pragma once

#include "report/ZeqRep.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace kiv::zeqrep {

template <typename T, typename U> void AddToList(std::vector<T*>& list, U* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <typename T, typename U> void RemoveFromList(std::vector<T*>& list, const U* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

template <typename T, typename U> bool InList(const std::vector<T*>& list, const U* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Calls an event through a copy, so a handler may clear or replace it.
template <typename E, typename... A> void Fire(const E& event, A&&... args)
{
    if (!event)
        return;
    E copy = event;
    copy(std::forward<A>(args)...);
}

// Inside a catch block: the exception goes to the application's handler.
inline void ShowCurrent(TPersistent* sender = nullptr) { Application().HandleException(std::current_exception(), sender); }

// Calls a handler of Sender's event; what it raises goes to the
// application's handler and the run goes on.
template <typename E, typename S> void FireShown(const E& event, S* sender)
{
    try {
        Fire(event, sender);
    } catch (...) {
        ShowCurrent(sender);
    }
}

// The text of an exception, empty for the silent abort.
inline QString ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return QString();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

// Sets state flags for a scope and puts back what was there before.
class TStateScope {
public:
    TStateScope(TZeqGroupPageState& state, unsigned flag) : FState(state), FFlag(flag), FHad(state & flag)
    {
        FState |= FFlag;
    }
    ~TStateScope()
    {
        if (!FHad)
            FState &= ~FFlag;
    }
    TStateScope(const TStateScope&) = delete;
    TStateScope& operator=(const TStateScope&) = delete;

private:
    TZeqGroupPageState& FState;
    unsigned FFlag;
    bool FHad;
};

// A data loop that went nowhere and gave up.
class ESkipGaveUp : public Exception {
public:
    using Exception::Exception;
};
// Inside the catch of ESkipGaveUp: the run of Page ends (what was made is
// kept), the error is shown and is the run's.
void EndRunOnGiveUp(TZeqPage* page, TPersistent* sender);

// Where a data set stands, to tell whether a skip moved it.
struct TDataPlace {
    bool Active = false, Eof = false, Bof = false;
    int RecNo = 0;
    static TDataPlace Of(TDataSet* ds);
    bool operator==(const TDataPlace&) const = default;
};

// Watch the skips of a data loop, so that one that goes nowhere ends with an
// error instead of spinning for ever. Who names the skipping page or band
// ("page X").
// After a handler skip that did not finish the data (DataSet: the data it
// skips, null when none is known): raises once the skips have left the data
// set where it was StillSkipLimit times in a row (at its end, once), and at
// once when a skip goes back to a record the loop has passed (a skip that
// goes round the data set would print it for ever).
inline constexpr int StillSkipLimit = 1000;
void CheckSkipMoved(const TDataPlace& before, TDataSet* ds, TZeqSkipWatch& watch, const char* kind, const TComponent& who);
// The filter refused the Count-th record in a row of one skip. Lets messages
// through now and then, so an abort reaches the loop. ByHandler: the skip is
// a handler's, which may never reach an end; it gives up past
// RefusedRecordLimit records (and past what the data set holds).
inline constexpr int RefusedRecordLimit = 1000000;
void CheckRefused(int count, TDataSet* ds, bool byHandler, const char* kind, const TComponent& who);

// Runs each step even when an earlier one failed; the first failure is
// raised once all have run.
class TSteps {
public:
    template <typename F> void Run(F&& step)
    {
        try {
            step();
        } catch (...) {
            if (!FError)
                FError = std::current_exception();
        }
    }
    void Finish()
    {
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    std::exception_ptr FError;
};

inline bool IsAttached(const TZeqBand* band)
{
    return dynamic_cast<const TZeqSubBand*>(band) || dynamic_cast<const TZeqSubDataBand*>(band) ||
           dynamic_cast<const TZeqDataHeadBand*>(band);
}

inline bool IsDataFoot(const TZeqBand* band) { return dynamic_cast<const TZeqDataFootBand*>(band) != nullptr; }
inline bool IsDataHead(const TZeqBand* band) { return dynamic_cast<const TZeqDataHeadBand*>(band) && !IsDataFoot(band); }

// The bands of List in order of their Order (ties: the latest in the list
// first when LatestOnTie, else the earliest); each gets its position as Order.
inline std::vector<TZeqBand*> ByOrder(std::vector<TZeqBand*> list, bool latestOnTie)
{
    std::vector<TZeqBand*> result;
    while (!list.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < list.size(); ++i) {
            const int o = list[i]->Order(), b = list[best]->Order();
            if (o < b || (latestOnTie && o == b))
                best = i;
        }
        list[best]->SetOrderDirect(int(result.size()));
        result.push_back(list[best]);
        list.erase(list.begin() + long(best));
    }
    return result;
}

// A font read with one resolution keeps its pixel height at the report's.
inline void KeepFontPixels(TControl& control, int ppi)
{
    TFont& font = control.Font();
    if (control.ParentFont() || ppi <= 0 || font.PixelsPerInch() == ppi)
        return;
    const int height = font.Height();
    font.SetPixelsPerInch(ppi);
    font.SetHeight(height);
    // The height is the same, so the font says nothing itself: the controls
    // that take this font take it again with its new resolution.
    control.Perform(CM_FONTCHANGED);
}

// A band or group may go outside the band manager unless it is designed,
// has a parent, is not being destroyed with its form and is not inherited.
template <typename TItem> bool DeletionAllowed(const TItem& item, bool allowDelete)
{
    return !item.HasState(csDesigning) || allowDelete || item.HasState(csDestroying) || !item.Parent() ||
           (item.Owner() && item.Owner()->HasState(csDestroying)) || KivIsAncestor(&item);
}

// Frees Item with its deletion allowed for that one call.
template <typename TItem> void FreeAllowed(TItem& item, bool& allowDelete)
{
    allowDelete = true;
    try {
        item.Free();
    } catch (...) {
        allowDelete = false;
    }
}

} // namespace kiv::zeqrep
