// SPDX-License-Identifier: LicenseRef-Quor
// A protobuf writer just large enough to make small ONNX files for the detector
// tests: a one-layer network (a strided 1 × 1 convolution) with metadata.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quor::ceph::test {

// Builds protobuf bytes by appending fields to a string, and uses that to assemble a one-layer
// ONNX model. The helpers below produce the tensor, shape and attribute messages, and the last
// function nests them into node, graph and model. A nested message is written with its length in
// front, so it has to be complete before it is added to its parent. Fields appear in the output in
// the order of the calls.
class Proto {
public:
    Proto& varint(int field, std::uint64_t value) { return tag(field, 0).raw(value); }
    Proto& bytes(int field, const std::string& value)
    {
        // The length goes out before the content, because a reader uses it to find where the field
        // ends.
        tag(field, 2).raw(value.size());
        m_out += value;
        return *this;
    }
    Proto& message(int field, const Proto& inner) { return bytes(field, inner.str()); }
    const std::string& str() const { return m_out; }

private:
    // The wire type takes the low three bits: field 14 with wire type 2 gives 14 × 8 + 2 = 114.
    Proto& tag(int field, int wire) { return raw(static_cast<std::uint64_t>(field) << 3 | static_cast<unsigned>(wire)); }
    Proto& raw(std::uint64_t value)
    {
        // The loop body runs at least once, so zero is still written as one byte.
        do {
            // Seven bits go out at a time, lowest first, with the high bit set while more follow:
            // 300 becomes 0xAC 0x02.
            const auto byte = static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
            m_out += byte;
            value >>= 7;
        } while (value);
        return *this;
    }
    std::string m_out;
};

inline Proto floatTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& values)
{
    Proto t;
    for (const std::int64_t d : dims)
        t.varint(1, static_cast<std::uint64_t>(d));
    t.varint(2, 1); // FLOAT
    t.bytes(8, name);
    std::string raw(values.size() * sizeof(float), '\0');
    std::memcpy(raw.data(), values.data(), raw.size());
    t.bytes(9, raw);
    return t;
}

inline Proto valueInfo(const std::string& name, const std::vector<std::int64_t>& dims)
{
    Proto shape;
    for (const std::int64_t d : dims)
        shape.message(1, Proto().varint(1, static_cast<std::uint64_t>(d)));
    Proto tensor;
    tensor.varint(1, 1).message(2, shape);
    return Proto().bytes(1, name).message(2, Proto().message(1, tensor));
}

inline Proto intsAttribute(const std::string& name, std::vector<std::int64_t> values)
{
    Proto a;
    a.bytes(1, name);
    // Each element gets its own tag, which is the unpacked form of a repeated field.
    for (const std::int64_t v : values)
        a.varint(8, static_cast<std::uint64_t>(v));
    a.varint(20, 7); // INTS
    return a;
}

/// Input "image" [1, 1, side, side] → output "heat" [1, 1, side/2, side/2], each
/// cell `weight` × the input pixel at twice its position.
inline std::string strideTwoNetwork(int side, float weight, const std::map<std::string, std::string>& metadata)
{
    Proto node;
    node.bytes(1, "image").bytes(1, "w").bytes(1, "b").bytes(2, "heat").bytes(3, "conv").bytes(4, "Conv");
    // A 1 × 1 kernel with stride 2 samples single pixels: heat cell (3, 5) reads input pixel (6,
    // 10).
    node.message(5, intsAttribute("kernel_shape", {1, 1})).message(5, intsAttribute("strides", {2, 2}));
    Proto graph;
    graph.message(1, node).bytes(2, "standin");
    // The tensor names must match the node's second and third inputs, or the convolution has no
    // weight and bias.
    graph.message(5, floatTensor("w", {1, 1, 1, 1}, {weight})).message(5, floatTensor("b", {1}, {0.0f}));
    // The side must be even: 16 gives 8 cells both ways, but for 15 the stride yields 8 while side
    // / 2 declares 7.
    graph.message(11, valueInfo("image", {1, 1, side, side})).message(12, valueInfo("heat", {1, 1, side / 2, side / 2}));
    Proto model;
    model.varint(1, 7).bytes(2, "quor-tests").message(7, graph).message(8, Proto().bytes(1, "").varint(2, 11));
    for (const auto& [key, value] : metadata)
        model.message(14, Proto().bytes(1, key).bytes(2, value));
    return model.str();
}

} // namespace quor::ceph::test
