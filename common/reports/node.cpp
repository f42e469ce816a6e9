#include "reports/node.h"

#include <algorithm>
#include <cmath>

namespace reports {

Node::Node(const Node &other)
    : m_type(other.m_type), m_attrs(other.m_attrs), m_text(other.m_text)
{
    m_children.reserve(other.m_children.size());
    for (const auto &c : other.m_children)
        m_children.push_back(std::make_unique<Node>(*c));
}

Node &Node::operator=(const Node &other)
{
    if (this != &other) {
        Node copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool Node::has(const QString &key) const
{
    for (const auto &a : m_attrs)
        if (a.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Node::attr(const QString &key, const QString &fallback) const
{
    for (const auto &a : m_attrs)
        if (a.first.compare(key, Qt::CaseInsensitive) == 0)
            return a.second;
    return fallback;
}

double Node::number(const QString &key, double fallback) const
{
    const QString v = attr(key);
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    double d = v.trimmed().toDouble(&ok);
    if (!ok) {
        // Some writers use the workstation's comma.
        QString t = v.trimmed();
        t.replace(u',', u'.');
        d = t.toDouble(&ok);
    }
    return ok && std::isfinite(d) ? d : fallback;
}

bool Node::flag(const QString &key, bool fallback) const
{
    const QString v = attr(key);
    if (v.isEmpty())
        return fallback;
    return v.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || v == QStringLiteral("1");
}

void Node::setAttr(const QString &key, const QString &value)
{
    for (auto &a : m_attrs)
        if (a.first.compare(key, Qt::CaseInsensitive) == 0) {
            a.second = value;
            return;
        }
    m_attrs.emplace_back(key, value);
}

void Node::setNumber(const QString &key, double value)
{
    setAttr(key, formatNumber(value));
}

void Node::setFlag(const QString &key, bool value)
{
    setAttr(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void Node::removeAttr(const QString &key)
{
    for (auto it = m_attrs.begin(); it != m_attrs.end(); ++it)
        if (it->first.compare(key, Qt::CaseInsensitive) == 0) {
            m_attrs.erase(it);
            return;
        }
}

Node &Node::append(Node node)
{
    m_children.push_back(std::make_unique<Node>(std::move(node)));
    return *m_children.back();
}

Node &Node::insert(int index, Node node)
{
    index = std::clamp(index, 0, childCount());
    auto it = m_children.insert(m_children.begin() + index, std::make_unique<Node>(std::move(node)));
    return **it;
}

Node Node::take(int index)
{
    Node n = std::move(*m_children.at(size_t(index)));
    m_children.erase(m_children.begin() + index);
    return n;
}

int Node::indexOf(const Node *child) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return int(i);
    return -1;
}

Node *Node::firstChild(const QString &type)
{
    for (auto &c : m_children)
        if (c->m_type == type)
            return c.get();
    return nullptr;
}

const Node *Node::firstChild(const QString &type) const
{
    return const_cast<Node *>(this)->firstChild(type);
}

Node *Node::findByName(const QString &name)
{
    if (!name.isEmpty() && this->name().compare(name, Qt::CaseInsensitive) == 0)
        return this;
    for (auto &c : m_children)
        if (Node *n = c->findByName(name))
            return n;
    return nullptr;
}

const Node *Node::findByName(const QString &name) const
{
    return const_cast<Node *>(this)->findByName(name);
}

Node *Node::parentOf(const Node *descendant)
{
    for (auto &c : m_children) {
        if (c.get() == descendant)
            return this;
        if (Node *p = c->parentOf(descendant))
            return p;
    }
    return nullptr;
}

bool Node::operator==(const Node &other) const
{
    if (m_type != other.m_type || m_attrs != other.m_attrs || m_text != other.m_text
        || m_children.size() != other.m_children.size())
        return false;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (!(*m_children[i] == *other.m_children[i]))
            return false;
    return true;
}

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString s = QString::number(value, 'f', 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace reports
