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

  SharedList() : p_(emptyVector()) {}
  SharedList(Vector v) : p_(std::make_shared<const Vector>(std::move(v))) {}
  SharedList(std::shared_ptr<const Vector> p) : p_(p ? std::move(p) : emptyVector()) {}

  const Vector &vector() const { return *p_; }
  const std::shared_ptr<const Vector> &shared() const { return p_; }

  std::size_t size() const { return p_->size(); }
  bool empty() const { return p_->empty(); }
  const T &operator[](std::size_t i) const { return (*p_)[i]; }
  const T &front() const { return p_->front(); }
  const T &back() const { return p_->back(); }
  const_iterator begin() const { return p_->begin(); }
  const_iterator end() const { return p_->end(); }

  friend bool operator==(const SharedList &a, const SharedList &b) {
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }

 private:
  static const std::shared_ptr<const Vector> &emptyVector() {
    static const std::shared_ptr<const Vector> empty = std::make_shared<const Vector>();
    return empty;
  }

  std::shared_ptr<const Vector> p_;
};

}  // namespace pq
