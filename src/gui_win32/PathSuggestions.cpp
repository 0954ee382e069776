/*
 * Feeds the system's autocomplete drop-down under an edit control from a reference-counted COM
 * list. Attaching passes the list to the autocomplete object, which keeps it alive. Expand then
 * replaces the entries, and Next copies them out from a position that it shares with Skip, Reset
 * and Expand.
 */
#include "gui_win32/PathSuggestions.h"

#include "form/FormPresenter.h"
#include "gui_win32/Win32Owners.h"

#include <windows.h>

#include <cstring>
#include <objbase.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <string>
#include <vector>

namespace rivanome::win32
{

namespace
{

// COM interfaces have no virtual destructor; the object deletes itself in Release as its own type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The list source: the autocomplete object calls Expand with the typed text up to its last backslash
// and then enumerates; it filters the entries by what follows itself.
class TPathList final : public IEnumString, public IACList
{
public:
    TPathList() = default;
    TPathList(const TPathList&) = delete;
    TPathList& operator=(const TPathList&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. COM also
        // requires the same IUnknown pointer at each query, hence the fixed choice of the
        // IEnumString side.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumString)) {
            *object = static_cast<IEnumString*>(this);
        } else if (IsEqualIID(iid, IID_IACList)) {
            *object = static_cast<IACList*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&fRefs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because fRefs is gone once the object has deleted itself.
        const LONG refs = ::InterlockedDecrement(&fRefs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

    // Each string is a CoTaskMemAlloc copy that the caller must free. With three entries and fNext
    // at 2, Next(4) copies one, reports 1 and returns S_FALSE. A failed allocation also ends the
    // batch early, and fNext stays on the entry that was not copied.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* items, ULONG* fetched) override
    {
        if (items == nullptr)
            return E_POINTER;
        ULONG done = 0;
        for (; done < count && fNext < fItems.size(); ++done, ++fNext) {
            const std::wstring& item = fItems[fNext];
            const std::size_t bytes = (item.size() + 1) * sizeof(wchar_t);
            auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
            if (copy == nullptr)
                break;
            std::memcpy(copy, item.c_str(), bytes);
            items[done] = copy;
        }
        if (fetched != nullptr)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // The position may pass the end: with five entries and fNext at 3, Skip(3) gives 6 and
        // S_FALSE. Next then copies nothing until Reset or Expand.
        fNext += count;
        return fNext <= fItems.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        fNext = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumString** copy) override
    {
        if (copy != nullptr)
            *copy = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Expand(LPCWSTR root) override
    {
        // A null root leaves an empty list. The position goes back to zero with the new entries,
        // since the old one belonged to another list.
        fItems = root != nullptr ? form::CompletionCandidates(root) : std::vector<std::wstring>();
        fNext = 0;
        return S_OK;
    }

private:
    // Private, so that only Release can end the object's life.
    ~TPathList() = default;

    LONG fRefs = 1;
    std::vector<std::wstring> fItems;
    std::size_t fNext = 0;
};

#pragma GCC diagnostic pop

} // namespace

bool AttachPathSuggestions(void* edit)
{
    IAutoComplete2* created = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER, IID_IAutoComplete2,
                                  reinterpret_cast<void**>(&created))))
        return false;
    const TComOwner<IAutoComplete2> autoComplete(created);
    // A COM object starts with one reference, which the owner gives back.
    const TComOwner<IEnumString> list(static_cast<IEnumString*>(new TPathList));
    // The edit keeps both alive from here on.
    return SUCCEEDED(autoComplete->Init(static_cast<HWND>(edit), list.get(), nullptr, nullptr)) &&
           SUCCEEDED(autoComplete->SetOptions(ACO_AUTOSUGGEST));
}

} // namespace rivanome::win32
