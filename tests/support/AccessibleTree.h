#pragma once

// What a screen reader finds under a widget, read through Qt's accessibility interfaces.

#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// Every picture under `root` that a screen reader would reach (not marked invisible) and that has no
// name to say: each described by its widget's class and identifier.
inline QStringList unnamedPicturesReadOut(QWidget *root)
{
    QStringList found;
    const std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 40 || node->state().invisible)
            return;
        if (node->role() == QAccessible::Graphic && node->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject *object = node->object();
            found << (object ? QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName()
                             : QStringLiteral("?"));
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return found;
}

} // namespace testsupport
