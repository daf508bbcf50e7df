#pragma once

#include <stdexcept>
#include <string>

namespace pq {

// Thrown by record readers when a key holds a value of the wrong JSON type;
// the caller drops the whole message or push that carried it.
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pq
