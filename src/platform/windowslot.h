#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace qf {

// A secondary window that is created on first use and lives until it is
// destroyed. Asking for it while it exists creates nothing and runs none of
// its load steps again (its constructor holds them). Hiding keeps it with all
// its state; its close box destroys it.
template <typename Window>
class WindowSlot
{
public:
    using Factory = std::function<Window *()>;

    explicit WindowSlot(Factory factory)
        : m_factory(std::move(factory))
    {
    }

    WindowSlot(const WindowSlot &) = delete;
    WindowSlot &operator=(const WindowSlot &) = delete;

    ~WindowSlot() { delete m_window.data(); }

    Window *get() const { return m_window.data(); }
    bool exists() const { return !m_window.isNull(); }

    // The window, created (hidden) when it does not exist yet.
    Window &load()
    {
        if (!m_window) {
            m_window = m_factory();
            m_window->setAttribute(Qt::WA_DeleteOnClose);
        }
        return *m_window;
    }

    // Loads it if needed, shows it modeless and brings it to the front.
    Window &show()
    {
        Window &window = load();
        window.show();
        window.raise();
        window.activateWindow();
        return window;
    }

    void destroy() { delete m_window.data(); }

private:
    Factory m_factory;
    QPointer<Window> m_window;
};

} // namespace qf
