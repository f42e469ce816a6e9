#pragma once
// One element of a template as the .fr3 file holds it: a class name (the XML element name),
// its attributes in file order and its children. The tree keeps everything the file says,
// also what the engine does not use, so that a template is written back unchanged.
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace reports {

class Node {
public:
    Node() = default;
    explicit Node(QString type) : m_type(std::move(type)) {}
    Node(const Node &other);
    Node &operator=(const Node &other);
    Node(Node &&) noexcept = default;
    Node &operator=(Node &&) noexcept = default;

    const QString &type() const { return m_type; }
    void setType(const QString &type) { m_type = type; }

    // The component's name (attribute "Name").
    QString name() const { return attr(QStringLiteral("Name")); }

    bool has(const QString &key) const;
    QString attr(const QString &key, const QString &fallback = {}) const;
    // Number attributes; a missing or unreadable value gives the fallback.
    double number(const QString &key, double fallback = 0) const;
    bool flag(const QString &key, bool fallback = false) const;
    void setAttr(const QString &key, const QString &value);
    void setNumber(const QString &key, double value);
    void setFlag(const QString &key, bool value);
    void removeAttr(const QString &key);
    const std::vector<std::pair<QString, QString>> &attributes() const { return m_attrs; }

    // Element text (rarely used by the format; kept for the round trip).
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    int childCount() const { return int(m_children.size()); }
    Node &child(int i) { return *m_children.at(size_t(i)); }
    const Node &child(int i) const { return *m_children.at(size_t(i)); }
    Node &append(Node node);
    Node &insert(int index, Node node);
    Node take(int index);
    int indexOf(const Node *child) const;
    // First direct child of that class, or nullptr.
    Node *firstChild(const QString &type);
    const Node *firstChild(const QString &type) const;
    // Depth-first search by component name.
    Node *findByName(const QString &name);
    const Node *findByName(const QString &name) const;
    Node *parentOf(const Node *descendant);

    bool operator==(const Node &other) const;

private:
    QString m_type;
    std::vector<std::pair<QString, QString>> m_attrs;
    QString m_text;
    std::vector<std::unique_ptr<Node>> m_children;
};

// Numbers as the format writes them: '.' decimals, no exponent, no trailing zeros.
QString formatNumber(double value);

} // namespace reports
