/*
 * Implements the tree element that request parameters are built from: name, value, attributes
 * keyed by name and copied children.
 */
#include "qoltseq/node.h"

#include <iterator>

node_t::node_t(const char* name, const char* value) : m_name(name ? name : ""), m_value(value ? value : "") {}

node_t& node_t::addAttr(const std::pair<std::string, std::string>& attr) {
  // A repeated name overwrites the old value, so attribute names stay unique within a node.
  m_attrs.insert_or_assign(attr.first, attr.second);
  return *this;
}

node_t& node_t::addAttr(const char* name, const char* value) {
  if (name == nullptr || name[0] == '\0') return *this;
  m_attrs.insert_or_assign(std::string(name), std::string(value ? value : ""));
  return *this;
}

node_t& node_t::addChild(const node_t& child) {
  m_children.push_back(child);
  return *this;
}

void node_t::setCData(bool cdata) { m_cdata = cdata; }
const std::string& node_t::getName() const { return m_name; }
const std::string& node_t::getValue() const { return m_value; }
size_t node_t::getChildCount() const { return m_children.size(); }

const node_t* node_t::getChild(size_t index) const {
  // The pointer refers to storage owned by this node and must not outlive it.
  return index < m_children.size() ? &m_children[index] : nullptr;
}

size_t node_t::getAttrCount() const { return m_attrs.size(); }

std::pair<std::string, std::string> node_t::getAttr(size_t index) const {
  if (index >= m_attrs.size()) return {};
  // The index follows the container's iteration order, not the order of the addAttr calls.
  return *std::next(m_attrs.begin(), static_cast<std::ptrdiff_t>(index));
}

bool node_t::isCData() const { return m_cdata; }
