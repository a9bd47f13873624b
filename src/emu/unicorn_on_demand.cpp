// The Unicorn functions tarnwick calls, loading the library on the first call instead of
// when the program starts. The library is large: loading and relocating it costs more
// CPU time than a whole conversion, and every tarnwick command but `run` would pay for
// it. The emulator calls these as it would call Unicorn itself; the executable does not
// export them, so the library's calls to its own functions stay inside the library.
#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

struct Library {
    void* handle = nullptr;
    std::string problem;  // why it could not be loaded
};

const Library& Unicorn() {
    static Library library;
    static std::once_flag once;
    std::call_once(once, [] {
        library.handle = dlopen(TARNWICK_UNICORN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            const char* why = dlerror();
            library.problem = std::string("the Unicorn library (" TARNWICK_UNICORN_LIBRARY ") cannot be loaded: ") +
                              (why ? why : "unknown reason") + "; install it (Debian: libunicorn2)";
        }
    });
    return library;
}

// The library's own function of the same name and type as `ours`; null when there is none.
template <typename Function>
Function* Real(Function* /*ours*/, const char* name) {
    const Library& library = Unicorn();
    return library.handle ? reinterpret_cast<Function*>(dlsym(library.handle, name)) : nullptr;
}

}  // namespace

extern "C" {

uc_err uc_open(uc_arch arch, uc_mode mode, uc_engine** uc) {
    static auto* real = Real(&uc_open, "uc_open");
    // UC_ERR_RESOURCE: uc_strerror below then names the library that is missing.
    return real ? real(arch, mode, uc) : UC_ERR_RESOURCE;
}

const char* uc_strerror(uc_err code) {
    static auto* real = Real(&uc_strerror, "uc_strerror");
    return real ? real(code) : Unicorn().problem.c_str();
}

uc_err uc_close(uc_engine* uc) {
    static auto* real = Real(&uc_close, "uc_close");
    return real(uc);  // a uc_engine exists only when uc_open reached the library
}

// Only the controls tarnwick uses: their arguments differ from control to control, and
// a variadic call cannot be passed on without knowing them.
// The last named parameter is the library's enum; clang warns that an enum before the
// "..." may be promoted, but this one has int's size and is passed unchanged everywhere.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
uc_err uc_ctl(uc_engine* uc, uc_control_type control, ...) {
    static auto* real = Real(&uc_ctl, "uc_ctl");
    va_list args;
    va_start(args, control);
    uc_err err = UC_ERR_ARG;
    if (control == UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1)) {
        const int model = va_arg(args, int);
        err = real(uc, control, model);
    } else if (control == UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2)) {
        const auto begin = va_arg(args, std::uint64_t);
        const auto end = va_arg(args, std::uint64_t);
        err = real(uc, control, begin, end);
    }
    va_end(args);
    return err;
}
#ifdef __clang__
#pragma clang diagnostic pop
#endif

// Hook types whose extra arguments tarnwick never passes (UC_HOOK_INSN, UC_HOOK_TCG_OPCODE)
// are refused for the same reason.
uc_err uc_hook_add(uc_engine* uc, uc_hook* hh, int type, void* callback, void* user_data, uint64_t begin, uint64_t end,
                   ...) {
    static auto* real = Real(&uc_hook_add, "uc_hook_add");
    if (type & (UC_HOOK_INSN | UC_HOOK_TCG_OPCODE)) return UC_ERR_HOOK;
    return real(uc, hh, type, callback, user_data, begin, end);
}

uc_err uc_reg_write(uc_engine* uc, int regid, const void* value) {
    static auto* real = Real(&uc_reg_write, "uc_reg_write");
    return real(uc, regid, value);
}

uc_err uc_reg_read(uc_engine* uc, int regid, void* value) {
    static auto* real = Real(&uc_reg_read, "uc_reg_read");
    return real(uc, regid, value);
}

uc_err uc_mem_map(uc_engine* uc, uint64_t address, size_t size, uint32_t perms) {
    static auto* real = Real(&uc_mem_map, "uc_mem_map");
    return real(uc, address, size, perms);
}

uc_err uc_mmio_map(uc_engine* uc, uint64_t address, size_t size, uc_cb_mmio_read_t read_cb, void* user_data_read,
                   uc_cb_mmio_write_t write_cb, void* user_data_write) {
    static auto* real = Real(&uc_mmio_map, "uc_mmio_map");
    return real(uc, address, size, read_cb, user_data_read, write_cb, user_data_write);
}

uc_err uc_mem_write(uc_engine* uc, uint64_t address, const void* bytes, size_t size) {
    static auto* real = Real(&uc_mem_write, "uc_mem_write");
    return real(uc, address, bytes, size);
}

uc_err uc_mem_read(uc_engine* uc, uint64_t address, void* bytes, size_t size) {
    static auto* real = Real(&uc_mem_read, "uc_mem_read");
    return real(uc, address, bytes, size);
}

uc_err uc_emu_start(uc_engine* uc, uint64_t begin, uint64_t until, uint64_t timeout, size_t count) {
    static auto* real = Real(&uc_emu_start, "uc_emu_start");
    return real(uc, begin, until, timeout, count);
}

uc_err uc_emu_stop(uc_engine* uc) {
    static auto* real = Real(&uc_emu_stop, "uc_emu_stop");
    return real(uc);
}

}  // extern "C"
