#include "platform/windows/BrowserControl.h"

#include <mshtml.h>
#include <oleauto.h>

#include <atomic>

namespace tevrok::platform {

namespace {

std::atomic<long> sitesAlive{0};

template <typename T> void release(T*& pointer)
{
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// A BSTR owned for the length of a call.
class Bstr {
public:
    explicit Bstr(const std::wstring& text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return text_; }
    bool valid() const { return text_ != nullptr; }

private:
    BSTR text_;
};

} // namespace

// The container side the control asks for while it activates in place: the host window, its
// rectangle, and a frame without menus, toolbars or accelerators of its own.
class BrowserControl::Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    explicit Site(HWND host) : host_(host) { ++sitesAlive; }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame))
            *out = static_cast<IOleInPlaceFrame*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --refs_;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        if (moniker)
            *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, for both the in-place site and the frame
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = host_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override
    {
        if (!frame || !document || !position || !clip || !frameInfo)
            return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *document = nullptr;
        *position = RECT{};
        GetClientRect(host_, position);
        *clip = *position;
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = host_;
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    ~Site() { --sitesAlive; }

    std::atomic<long> refs_{1};
    HWND host_;
};

long BrowserControl::liveSites()
{
    return sitesAlive.load();
}

std::unique_ptr<BrowserControl> BrowserControl::create(HWND host, HRESULT* hresult)
{
    std::unique_ptr<BrowserControl> control(new BrowserControl);
    control->host_ = host;
    control->site_ = new Site(host);
    const auto fail = [&](HRESULT why) {
        if (hresult)
            *hresult = why;
        return nullptr;
    };
    HRESULT result = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&control->object_));
    if (FAILED(result))
        return fail(result);
    result = control->object_->SetClientSite(static_cast<IOleClientSite*>(control->site_));
    if (FAILED(result))
        return fail(result);
    // Empty, not undefined, where the host is no window (GetClientRect then fails).
    RECT area{};
    GetClientRect(host, &area);
    result = control->object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(control->site_),
                                      0, host, &area);
    if (FAILED(result))
        return fail(result);
    result = control->object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&control->browser_));
    if (FAILED(result))
        return fail(result);
    // A page's script errors and certificate questions would otherwise be dialogs of the
    // control's own, which the command does not expect.
    control->browser_->put_Silent(VARIANT_TRUE);
    return control;
}

BrowserControl::~BrowserControl()
{
    if (browser_)
        browser_->Stop();
    if (object_) {
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        object_->Close(OLECLOSE_NOSAVE);
        // The control holds the site until it is told to let it go.
        object_->SetClientSite(nullptr);
    }
    release(browser_);
    release(object_);
    if (site_)
        site_->Release();
}

HRESULT BrowserControl::navigate(const std::wstring& address)
{
    const Bstr url(address);
    if (!url.valid())
        return E_OUTOFMEMORY;
    VARIANT none;
    VariantInit(&none);
    return browser_->Navigate(url.get(), &none, &none, &none, &none);
}

bool BrowserControl::busy()
{
    VARIANT_BOOL busy = VARIANT_FALSE;
    return SUCCEEDED(browser_->get_Busy(&busy)) && busy != VARIANT_FALSE;
}

void BrowserControl::fitHost()
{
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))))
        return;
    RECT area{};
    GetClientRect(host_, &area);
    inPlace->SetObjectRects(&area, &area);
    inPlace->Release();
}

BrowserControl::Fill BrowserControl::setFirstElementValue(const std::wstring& name, const std::wstring& value)
{
    IDispatch* documentDispatch = nullptr;
    if (FAILED(browser_->get_Document(&documentDispatch)) || !documentDispatch)
        return Fill::NoDocument;
    IHTMLDocument3* document = nullptr;
    const HRESULT isHtml = documentDispatch->QueryInterface(IID_IHTMLDocument3, reinterpret_cast<void**>(&document));
    documentDispatch->Release();
    if (FAILED(isHtml) || !document)
        return Fill::NoDocument;

    IHTMLElementCollection* elements = nullptr;
    const Bstr elementName(name);
    const HRESULT found = document->getElementsByName(elementName.get(), &elements);
    document->Release();
    if (FAILED(found) || !elements)
        return Fill::NoElement;
    IDispatch* element = nullptr;
    VARIANT first;
    VariantInit(&first);
    first.vt = VT_I4;
    first.lVal = 0;
    const HRESULT item = elements->item(first, first, &element);
    elements->Release();
    if (FAILED(item) || !element)
        return Fill::NoElement;

    // The element's own value property (input, textarea, select alike), put with the text as a
    // BSTR argument.
    LPOLESTR property = const_cast<LPOLESTR>(L"value");
    DISPID valueId = DISPID_UNKNOWN;
    HRESULT result = element->GetIDsOfNames(IID_NULL, &property, 1, LOCALE_USER_DEFAULT, &valueId);
    if (SUCCEEDED(result)) {
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        DISPID namedPut = DISPID_PROPERTYPUT;
        DISPPARAMS parameters{&text, &namedPut, 1, 1};
        result = text.bstrVal ? element->Invoke(valueId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                                &parameters, nullptr, nullptr, nullptr)
                              : E_OUTOFMEMORY;
        VariantClear(&text);
    }
    element->Release();
    return SUCCEEDED(result) ? Fill::Set : Fill::NoValue;
}

} // namespace tevrok::platform
