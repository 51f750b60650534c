#pragma once
// One request parameter: name, value, attributes (ascending byte order of names), children and
// a CDATA flag. Deep-copied.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class node_t {
 public:
  node_t() = default;
  node_t(const char* name, const char* value);  // null texts count as empty
  node_t(const node_t&) = default;
  node_t& operator=(const node_t&) = default;
  node_t(node_t&&) noexcept = default;
  node_t& operator=(node_t&&) noexcept = default;
  virtual ~node_t() = default;

  virtual node_t& addAttr(const std::pair<std::string, std::string>& attr);
  // Ignored for a null or empty name; replaces an attribute of the same name.
  virtual node_t& addAttr(const char* name, const char* value);
  virtual node_t& addChild(const node_t& child);
  virtual void setCData(bool cdata);
  virtual const std::string& getName() const;
  virtual const std::string& getValue() const;
  virtual size_t getChildCount() const;
  virtual const node_t* getChild(size_t index) const;  // null when out of range
  virtual size_t getAttrCount() const;
  // The index-th attribute in name order; a pair of empty texts when out of range.
  virtual std::pair<std::string, std::string> getAttr(size_t index) const;
  virtual bool isCData() const;

 private:
  std::string m_name;
  std::string m_value;
  std::map<std::string, std::string> m_attrs;
  std::vector<node_t> m_children;
  bool m_cdata = false;
};
