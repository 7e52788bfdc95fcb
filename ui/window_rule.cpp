/*
 * Keeps track of the windows opened from a root window and destroys them together, on request or
 * with the root. The list lives in a QObject child of the root, found again by its object name, so
 * each root has its own.
 */
#include "ui/window_rule.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

class child_registry final : public QObject {
public:
    explicit child_registry(QWidget* root) : QObject(root) { setObjectName(QStringLiteral("child_registry")); }
    ~child_registry() override { destroy_all(); }

    void add(QWidget* child)
    {
        // Windows deleted on close leave null pointers behind, which are dropped here.
        std::erase_if(children_, [](const QPointer<QWidget>& c) { return c.isNull(); });
        children_.emplace_back(child);
    }

    void destroy_all()
    {
        // The list is moved to a local first, since deleting a window can run code that reaches
        // this registry and would change the vector under the loop.
        auto children = std::move(children_);
        children_.clear();
        for (const QPointer<QWidget>& child : children)
            delete child.data();
    }

private:
    std::vector<QPointer<QWidget>> children_;
};

child_registry* registry_of(QWidget* root)
{
    if (auto* found = root->findChild<child_registry*>(QStringLiteral("child_registry"), Qt::FindDirectChildrenOnly))
        return found;
    return new child_registry(root);
}

}  // namespace

void open_child_window(QWidget* root, QWidget* child, const QString& title)
{
    registry_of(root)->add(child);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(title);
    root->setWindowState((root->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void restore_main_window(QWidget* root)
{
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
}

void destroy_child_windows(QWidget* root)
{
    registry_of(root)->destroy_all();
}
