#pragma once

#include <windows.h>

#include <exdisp.h>

#include <memory>
#include <string>

namespace tevrok::platform {

// Windows' own WebBrowser control (MSHTML, through COM), in place in a child window of the
// caller's: this object is the control's client site, in-place site and frame. COM must be
// initialised as a single-threaded apartment on the calling thread, and the control lives and
// is called on that thread only. Destroying the object deactivates and closes the control and
// releases every reference it took.
class BrowserControl {
public:
    // Creates the control in host, filling its client area; null when the control cannot be
    // created or activated (hresult, if given, receives why).
    static std::unique_ptr<BrowserControl> create(HWND host, HRESULT* hresult = nullptr);
    ~BrowserControl();
    BrowserControl(const BrowserControl&) = delete;
    BrowserControl& operator=(const BrowserControl&) = delete;

    // Starts loading address; the control's refusal (an address it cannot parse or open) is
    // returned as a failed HRESULT.
    HRESULT navigate(const std::wstring& address);
    // The control's own Busy: loading, or navigating.
    bool busy();
    // Fits the control to the host's client area again after the host changed size.
    void fitHost();

    enum class Fill {
        Set,
        NoDocument, // nothing loaded (yet), or no HTML document
        NoElement,  // the document has no element of that name
        NoValue,    // the element has no value property, or refused the value
    };
    // The value property of the first element of the loaded document whose name attribute is
    // name becomes value. Both go through DOM calls as strings: nothing is run as script.
    Fill setFirstElementValue(const std::wstring& name, const std::wstring& value);

    // The control's IWebBrowser2, for callers that need more of it; not AddRef'd for them.
    IWebBrowser2* browser() const { return browser_; }

    // Client sites not yet released by any control, in this process.
    static long liveSites();

private:
    class Site;
    BrowserControl() = default;

    HWND host_ = nullptr;
    Site* site_ = nullptr;
    IOleObject* object_ = nullptr;
    IWebBrowser2* browser_ = nullptr;
};

} // namespace tevrok::platform
