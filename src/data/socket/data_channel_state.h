#pragma once

namespace pq {

// Numbers the data-channel connections so that events of an old one never
// touch the current one, and says whether the current one is authenticated.
class DataChannelConnectionState {
 public:
  int generation() const { return _generation; }
  bool authenticated() const { return _authenticated; }
  bool isCurrent(int generation) const { return generation == _generation; }

  int beginConnection() {
    _authenticated = false;
    return ++_generation;
  }
  // False, with nothing changed, for a generation that is not current.
  bool markAuthenticated(int generation) {
    if (generation != _generation) return false;
    _authenticated = true;
    return true;
  }
  bool markDisconnected(int generation) {
    if (generation != _generation) return false;
    _authenticated = false;
    return true;
  }
  void invalidate() {
    ++_generation;
    _authenticated = false;
  }

 private:
  int _generation = 0;
  bool _authenticated = false;
};

}  // namespace pq
