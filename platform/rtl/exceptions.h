/*
 * Gives one base class holding a message, which what() returns, and a macro that declares
 * subclasses. Each subclass inherits the message constructor and adds nothing, so the types differ
 * only for catching. Open, create, read and write errors share EStreamError, so a handler can
 * catch all stream failures at once.
 */
#pragma once
// The run-time exception family. Every failure the programs report travels as one of these;
// the handler boundary (Application::guard) shows its message.

#include <stdexcept>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Undefined after its uses, so including files do not see it.
#define QB_DECLARE_EXCEPTION(Name, Base)                                                           \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };

QB_DECLARE_EXCEPTION(EStreamError, Exception)
QB_DECLARE_EXCEPTION(EFOpenError, EStreamError)
QB_DECLARE_EXCEPTION(EFCreateError, EStreamError)
QB_DECLARE_EXCEPTION(EReadError, EStreamError)
QB_DECLARE_EXCEPTION(EWriteError, EStreamError)
QB_DECLARE_EXCEPTION(EInvalidOperation, Exception)
QB_DECLARE_EXCEPTION(EConvertError, Exception)
QB_DECLARE_EXCEPTION(EInOutError, Exception)

#undef QB_DECLARE_EXCEPTION
