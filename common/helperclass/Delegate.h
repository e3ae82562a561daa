// Bound member-function callbacks: what a readers-writer lock runs under its
// lock and what a worker thread runs on its own thread. A delegate never owns
// its target; the target must outlive the delegate and every clone of it.
#pragma once

namespace Corvel {

template <class R>
class DelegateBase0 {
public:
    virtual ~DelegateBase0() = default;
    virtual R Invoke() = 0;
    // The caller owns the clone; a worker thread keeps its own copy this way.
    virtual DelegateBase0* Clone() const = 0;
};

template <class R, class A1>
class DelegateBase1 {
public:
    virtual ~DelegateBase1() = default;
    virtual R Invoke(A1 a1) = 0;
    virtual DelegateBase1* Clone() const = 0;
};

template <class R, class A1, class A2>
class DelegateBase2 {
public:
    virtual ~DelegateBase2() = default;
    virtual R Invoke(A1 a1, A2 a2) = 0;
    virtual DelegateBase2* Clone() const = 0;
};

template <class T, class R>
class Delegate0 : public DelegateBase0<R> {
public:
    using Method = R (T::*)();
    Delegate0(T* target, Method method) : m_target(target), m_method(method) { }
    R Invoke() override { return (m_target->*m_method)(); }
    DelegateBase0<R>* Clone() const override { return new Delegate0(m_target, m_method); }

private:
    T* m_target;
    Method m_method;
};

template <class T, class R, class A1>
class Delegate1 : public DelegateBase1<R, A1> {
public:
    using Method = R (T::*)(A1);
    Delegate1(T* target, Method method) : m_target(target), m_method(method) { }
    R Invoke(A1 a1) override { return (m_target->*m_method)(a1); }
    DelegateBase1<R, A1>* Clone() const override { return new Delegate1(m_target, m_method); }

private:
    T* m_target;
    Method m_method;
};

template <class T, class R, class A1, class A2>
class Delegate2 : public DelegateBase2<R, A1, A2> {
public:
    using Method = R (T::*)(A1, A2);
    Delegate2(T* target, Method method) : m_target(target), m_method(method) { }
    R Invoke(A1 a1, A2 a2) override { return (m_target->*m_method)(a1, a2); }
    DelegateBase2<R, A1, A2>* Clone() const override { return new Delegate2(m_target, m_method); }

private:
    T* m_target;
    Method m_method;
};

}  // namespace Corvel
