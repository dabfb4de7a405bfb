// A small one-argument delegate: an object pointer bound to one of its member functions (or a
// plain function), copied by value, compared and tested for emptiness. Dialog results and
// download completions are handed back through it, so it must survive being copied into the
// window that calls it later and being replaced while it runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace fastdelegate {

namespace detail {
// The Itanium C++ ABI stores every pointer to member function in two words, whatever the
// inheritance of the class; a pointer-sized pair of slack keeps room for other ABIs.
constexpr unsigned kMemberPtrSize = 4 * sizeof(void*);

// Whether a pointer to a member function of X, a class without virtual functions, names a
// virtual one anyway (only a static_cast from a derived class's virtual member makes one). On
// x86 the Itanium ABI keeps a non-virtual member's address in the first word and marks a
// virtual one by an odd first word. The delegate refuses such pointers, so its calls can tell
// the compiler that they never take the virtual path: that path reads a vtable pointer which
// the compiler otherwise sees reaching past the end of a small object.
template <class X, class Method>
bool VirtualInPlainClass(const Method& method) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    if (std::is_polymorphic<X>::value) return false;
    std::uintptr_t first;
    std::memcpy(&first, &method, sizeof first);
    return (first & 1) != 0;
#else
    (void)method;
    return false;
#endif
}
}  // namespace detail

template <class Param1, class RetType = void>
class FastDelegate1 {
public:
    using ReturnType = RetType;

    FastDelegate1() { std::memset(m_bound, 0, sizeof(m_bound)); }

    template <class X, class Y>
    FastDelegate1(Y* object, RetType (X::*method)(Param1)) { bind(object, method); }
    template <class X, class Y>
    FastDelegate1(const Y* object, RetType (X::*method)(Param1) const) { bind(object, method); }
    FastDelegate1(RetType (*function)(Param1)) { bind(function); }

    template <class X, class Y>
    void bind(Y* object, RetType (X::*method)(Param1)) {
        using Method = RetType (X::*)(Param1);
        static_assert(sizeof(Method) <= detail::kMemberPtrSize, "member pointer too large");
        clear();
        if (!method || detail::VirtualInPlainClass<X>(method)) return;
        m_object = static_cast<X*>(object);
        new (m_bound) Method(method);
        m_stub = &MethodStub<X, Method>;
    }
    template <class X, class Y>
    void bind(const Y* object, RetType (X::*method)(Param1) const) {
        using Method = RetType (X::*)(Param1) const;
        static_assert(sizeof(Method) <= detail::kMemberPtrSize, "member pointer too large");
        clear();
        if (!method || detail::VirtualInPlainClass<X>(method)) return;
        m_object = const_cast<X*>(static_cast<const X*>(object));
        new (m_bound) Method(method);
        m_stub = &ConstMethodStub<X, Method>;
    }
    void bind(RetType (*function)(Param1)) {
        using Function = RetType (*)(Param1);
        clear();
        if (!function) return;
        new (m_bound) Function(function);
        m_stub = &FunctionStub;
    }

    void clear() {
        m_object = nullptr;
        m_stub = nullptr;
        std::memset(m_bound, 0, sizeof(m_bound));
    }
    bool empty() const { return m_stub == nullptr; }
    bool operator!() const { return empty(); }
    explicit operator bool() const { return !empty(); }

    bool operator==(const FastDelegate1& other) const {
        return m_stub == other.m_stub && m_object == other.m_object &&
               std::memcmp(m_bound, other.m_bound, sizeof(m_bound)) == 0;
    }
    bool operator!=(const FastDelegate1& other) const { return !(*this == other); }

    // Calling an empty delegate does nothing and returns a default value.
    RetType operator()(Param1 p1) const {
        if (!m_stub) return RetType();
        return m_stub(m_object, m_bound, p1);
    }

private:
    using Stub = RetType (*)(void* object, const unsigned char* bound, Param1 p1);

    template <class X, class Method>
    static RetType MethodStub(void* object, const unsigned char* bound, Param1 p1) {
        Method method;
        std::memcpy(&method, bound, sizeof(method));
        if (detail::VirtualInPlainClass<X>(method)) __builtin_unreachable();   // bind refused those
        return (static_cast<X*>(object)->*method)(p1);
    }
    template <class X, class Method>
    static RetType ConstMethodStub(void* object, const unsigned char* bound, Param1 p1) {
        Method method;
        std::memcpy(&method, bound, sizeof(method));
        if (detail::VirtualInPlainClass<X>(method)) __builtin_unreachable();   // bind refused those
        return (static_cast<const X*>(object)->*method)(p1);
    }
    static RetType FunctionStub(void*, const unsigned char* bound, Param1 p1) {
        RetType (*function)(Param1);
        std::memcpy(&function, bound, sizeof(function));
        return function(p1);
    }

    void* m_object = nullptr;
    Stub m_stub = nullptr;
    alignas(void*) unsigned char m_bound[detail::kMemberPtrSize];
};

template <class X, class Y, class Param1, class RetType>
FastDelegate1<Param1, RetType> MakeDelegate(Y* object, RetType (X::*method)(Param1)) {
    return FastDelegate1<Param1, RetType>(object, method);
}
template <class X, class Y, class Param1, class RetType>
FastDelegate1<Param1, RetType> MakeDelegate(const Y* object, RetType (X::*method)(Param1) const) {
    return FastDelegate1<Param1, RetType>(object, method);
}

}  // namespace fastdelegate
