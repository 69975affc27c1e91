#pragma once
// A dialog or box made as its owner's child for one showing. Its event loop
// runs whatever comes meanwhile (the session's end, a window closed), and
// should that delete the owner, the dialog goes with it: it is then neither
// read nor deleted again. Freed when the object goes, where it is still
// there.
//
//     OwnedDialog<TAboutBox> box(this);
//     box->exec();
//     if (!box) return; // gone with its owner
#include <QPointer>

#include <utility>

namespace lumarc {

template <class T> class OwnedDialog {
public:
    template <class... Args> explicit OwnedDialog(Args&&... args) : m_dialog(new T(std::forward<Args>(args)...)) {}
    ~OwnedDialog() { delete m_dialog.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

    T* operator->() const { return m_dialog.data(); }
    T& operator*() const { return *m_dialog; }
    T* get() const { return m_dialog.data(); }
    // Whether it is still there after its event loop.
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<T> m_dialog;
};

} // namespace lumarc
