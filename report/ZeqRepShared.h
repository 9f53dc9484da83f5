// Helpers shared by the report engine's source files (ZeqRep*.cpp).
#pragma once

#include "report/ZeqRep.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

namespace kiv::zeqrep {

// Appends Item unless it is null or already in List.
template <typename T, typename U> void AddToList(std::vector<T*>& list, U* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// Removes the first occurrence of Item from List; nothing when it is absent.
template <typename T, typename U> void RemoveFromList(std::vector<T*>& list, const U* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// True when Item is in List.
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
    // Sets Flag in State; the destructor clears it unless it was set before.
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
    // Takes the message that names the loop and where it stopped.
    using Exception::Exception;
};
// Inside the catch of ESkipGaveUp: the run of Page ends (what was made is
// kept), the error is shown and is the run's.
void EndRunOnGiveUp(TZeqPage* page, TPersistent* sender);

// Where a data set stands, to tell whether a skip moved it.
struct TDataPlace {
    bool Active = false, Eof = false, Bof = false;
    int RecNo = 0;
    // The place of DS now; an inactive or null data set gives the empty place.
    static TDataPlace Of(TDataSet* ds);
    // The same state and record: the skip did not move the data set.
    bool operator==(const TDataPlace&) const = default;
};

// The skips in a row that may leave a data set where it was before the data
// loop gives up.
inline constexpr int StillSkipLimit = 1000;
// Called after a handler's skip that did not finish the data, so that a data
// loop going nowhere ends with an error instead of spinning for ever. DS is
// the data skipped (null when none is known), Kind and Who name the skipping
// page or band ("page X"). Raises ESkipGaveUp once StillSkipLimit skips in a
// row have left the data set where it was (at its end, at the first such
// skip), and at once when a skip goes back to a record the loop has passed
// (a skip that goes round the data set would print it for ever).
void CheckSkipMoved(const TDataPlace& before, TDataSet* ds, TZeqSkipWatch& watch, const char* kind, const TComponent& who);
// The records in a row a filter may refuse in a handler's skip.
inline constexpr int RefusedRecordLimit = 1000000;
// Called when the filter refused the Count-th record in a row of one skip.
// Lets messages through every 64 records, so an abort reaches the loop.
// ByHandler: the skip is a handler's, which may never reach an end; then it
// raises ESkipGaveUp at every RefusedRecordLimit records refused, once they
// are as many as the data set holds.
void CheckRefused(int count, TDataSet* ds, bool byHandler, const char* kind, const TComponent& who);

// Runs each step even when an earlier one failed; the first failure is
// raised once all have run.
class TSteps {
public:
    // Calls Step; what it raises is kept when it is the first failure.
    template <typename F> void Run(F&& step)
    {
        try {
            step();
        } catch (...) {
            if (!FError)
                FError = std::current_exception();
        }
    }
    // Raises the first failure of the steps run, if any.
    void Finish()
    {
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    std::exception_ptr FError;
};

// True for a band that prints attached to another: a sub band, a sub data
// band, or a data head or foot band.
inline bool IsAttached(const TZeqBand* band)
{
    return dynamic_cast<const TZeqSubBand*>(band) || dynamic_cast<const TZeqSubDataBand*>(band) ||
           dynamic_cast<const TZeqDataHeadBand*>(band);
}

// True for a data foot band.
inline bool IsDataFoot(const TZeqBand* band) { return dynamic_cast<const TZeqDataFootBand*>(band) != nullptr; }
// True for a data head band that is no data foot band.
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

// The control's name for a message: its class when it has none.
inline QString ShownName(const TControl& control)
{
    return control.Name().isEmpty() ? control.ClassName() : control.Name();
}

// Raises EReadError when the control's own font is larger than a page file
// holds (65535 points at the font's resolution).
inline void CheckFontSize(const TControl& control)
{
    const TFont& font = control.Font();
    if (control.ParentFont())
        return;
    const int64_t ppi = std::max(1, font.PixelsPerInch());
    const int64_t points = (std::abs(int64_t(font.Height())) * 72 + ppi / 2) / ppi;
    if (points > UINT16_MAX)
        throw EReadError(QStringLiteral("%1: font height %2 is out of range (at most %3 points, %4 pixels at %5 per inch)")
                             .arg(ShownName(control))
                             .arg(font.Height())
                             .arg(UINT16_MAX)
                             .arg((int64_t(UINT16_MAX) * ppi) / 72)
                             .arg(ppi));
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
