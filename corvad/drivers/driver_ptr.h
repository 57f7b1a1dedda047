// The registry's named pointers ("gpsDrv", "ledDrv", ...). A named pointer
// may be read by any thread while its driver is destroyed or replaced: a
// reader gets a handle that keeps the driver alive while it uses it, or
// null once the driver is gone, never a destroyed driver.
//
//   if (auto gps = gpsDrv.Get()) gps->Power(true, 2, 0);
//   gpsDrv->Power(true, 2, 0);   // the same when the driver surely exists
//
// The driver's class may be only declared where the pointer is declared.
#pragma once
#include <functional>
#include <memory>

class DrvPtrBase {
 public:
  virtual void Clear() = 0;

 protected:
  ~DrvPtrBase() = default;
};

template <class T>
class DrvPtr final : public DrvPtrBase {
 public:
  constexpr DrvPtr() = default;
  DrvPtr(const DrvPtr&) = delete;
  DrvPtr& operator=(const DrvPtr&) = delete;

  std::shared_ptr<T> Get() const { return std::atomic_load(&ptr_); }
  void Set(std::shared_ptr<T> driver) { std::atomic_store(&ptr_, std::move(driver)); }
  void Clear() override { std::atomic_store(&ptr_, std::shared_ptr<T>()); }
  explicit operator bool() const { return Get() != nullptr; }
  // The handle lives until the end of the calling expression.
  std::shared_ptr<T> operator->() const { return Get(); }

 private:
  std::shared_ptr<T> ptr_;
};

// A reader of one value of the driver in place at the time of the read
// (the value type's zero while there is none), for the drivers that read
// others' values on their own threads.
template <class T, class R>
std::function<R()> DrvReading(DrvPtr<T>& drv, R (T::*get)()) {
  return [&drv, get] {
    std::shared_ptr<T> d = drv.Get();
    return d ? ((*d).*get)() : R();
  };
}
