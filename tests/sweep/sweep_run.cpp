// sweep_run <Vexlen module> <Tornquil module> <output folder> [<inputs file>]
//
// Loads both plug-in modules the way a host does, runs every call of the
// sweep through the stand-in host and writes each call's outputs to
// "<output folder>/<name>.out", replacing what the folder held. With an
// inputs file, also writes the calls there, for hosts that read them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/standin.h"
#include "tests/bits.h"
#include "tests/module_loader.h"
#include "tests/sweep/sweep_cases.h"

namespace {

// Little-endian, whatever the machine.
void Put(std::ofstream& out, std::uint64_t value, int bytes) {
    // The lowest byte goes first, whatever the machine's own order: 0x0102 with `bytes` 4 is
    // written as 02 01 00 00. `bytes` must lie between 0 and 8, the size of the buffer, and higher
    // bytes of a wider value are dropped.
    char buffer[8];
    for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.write(buffer, bytes);
}

void WriteInputs(const std::vector<sweep::Case>& cases, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Put(out, cases.size(), 4);
    for (const sweep::Case& c : cases) {
        Put(out, c.name.size(), 4);
        out.write(c.name.data(), static_cast<std::streamsize>(c.name.size()));
        Put(out, static_cast<std::uint32_t>(c.function), 4);
        Put(out, static_cast<std::uint64_t>(c.outputs), 4);
        Put(out, c.arguments.size(), 4);
        for (const sweep::Argument& argument : c.arguments) {
            Put(out, argument.extents.size(), 4);
            // No element count is written, so a reader gets it from the product of the extents.
            // Each argument's values must therefore match its extents, or whatever follows is read
            // out of step.
            for (std::int64_t extent : argument.extents) Put(out, static_cast<std::uint64_t>(extent), 8);
            for (double value : argument.values) Put(out, BitsOf(value), 8);
        }
    }
    // A failed open or write leaves the stream in its failed state and turns later writes into
    // no-ops, so one test after the loop still sees it.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteOutputs(const sweep::Case& c, const standin::Outcome& outcome, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const standin::Array& output : outcome.outputs) {
        if (!output) throw std::runtime_error(c.name + ": an output slot is empty");
        const std::vector<std::int64_t> extents = standin::ExtentsOf(output.get());
        Put(out, extents.size(), 8);
        for (std::int64_t extent : extents) Put(out, static_cast<std::uint64_t>(extent), 8);
        for (double value : standin::ValuesOf(output.get())) {
            // Only Vexlen's NaNs are folded into one pattern. A NaN from Tornquil keeps its exact
            // bits, so hosts must agree on those too.
            const bool open = c.function == sweep::Function::Vexlen && std::isnan(value);
            Put(out, open ? sweep::kCanonicalNaNBits : BitsOf(value), 8);
        }
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

int Run(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: sweep_run <Vexlen module> <Tornquil module> <output folder> [<inputs file>]\n");
        return 2;
    }
    // The order must follow the values of sweep::Function, Vexlen 0 and Tornquil 1, because the
    // loop below indexes this array with the case's function.
    const standin::MexEntry entries[] = {LoadModule(argv[1]).entry, LoadModule(argv[2]).entry};
    const std::filesystem::path folder(argv[3]);
    // Everything in the folder is deleted before the first call, so no output of an earlier run
    // can pass for one of this run. The inputs file is written after this step and survives even
    // if its path lies inside the folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const std::vector<sweep::Case> cases = sweep::Cases();
    if (argc == 5) WriteInputs(cases, argv[4]);
    for (const sweep::Case& c : cases) {
        std::vector<standin::Array> arguments;
        // These pointers borrow from `arguments`, which has to stay alive until Invoke has
        // returned.
        std::vector<const mxArray*> inputs;
        for (const sweep::Argument& argument : c.arguments) {
            arguments.push_back(standin::MakeDouble(argument.extents, argument.values));
            inputs.push_back(arguments.back().get());
        }
        const standin::Outcome outcome =
            standin::Invoke(entries[static_cast<int>(c.function)], c.outputs, inputs);
        if (outcome.raised) {
            throw std::runtime_error(c.name + " raised " + outcome.identifier + ": " + outcome.message);
        }
        // Checked before anything is written, so a call that fails here leaves no output file. The
        // first failure ends the run, and files of the cases before it remain.
        if (outcome.leakedBlocks != 0 || outcome.leakedArrays != 0 || !outcome.slotGuardsIntact) {
            throw std::runtime_error(c.name + " leaked host memory or wrote past its output slots");
        }
        WriteOutputs(c, outcome, (folder / (c.name + ".out")).string());
    }
    std::printf("%zu calls written to %s\n", cases.size(), argv[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        // Failures during the run end with status 1, while a wrong argument count returns 2 from
        // Run.
        std::fprintf(stderr, "sweep_run: %s\n", error.what());
        return 1;
    }
}
