#pragma once

#include <memory>
#include <vector>

namespace pq {

// A read-only list shared by reference: copying it copies one pointer. The
// store keeps a writable handle to the same vector where it changes a list
// in place; everyone else sees it through this.
template <class T>
class SharedList {
 public:
  using Vector = std::vector<T>;
  using const_iterator = typename Vector::const_iterator;

  SharedList() : _p(_emptyVector()) {}
  SharedList(Vector v) : _p(std::make_shared<const Vector>(std::move(v))) {}
  SharedList(std::shared_ptr<const Vector> p) : _p(p ? std::move(p) : _emptyVector()) {}

  const Vector &vector() const { return *_p; }
  const std::shared_ptr<const Vector> &shared() const { return _p; }

  std::size_t size() const { return _p->size(); }
  bool empty() const { return _p->empty(); }
  const T &operator[](std::size_t i) const { return (*_p)[i]; }
  const T &front() const { return _p->front(); }
  const T &back() const { return _p->back(); }
  const_iterator begin() const { return _p->begin(); }
  const_iterator end() const { return _p->end(); }

  friend bool operator==(const SharedList &a, const SharedList &b) {
    return a._p == b._p || *a._p == *b._p;
  }

 private:
  static const std::shared_ptr<const Vector> &_emptyVector() {
    static const std::shared_ptr<const Vector> empty = std::make_shared<const Vector>();
    return empty;
  }

  std::shared_ptr<const Vector> _p;
};

}  // namespace pq
