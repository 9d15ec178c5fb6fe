/*
 * Plain aggregates with componentwise arithmetic, passed by value and free of any shared state.
 * Vectors and rectangles start at zero, while a colour starts as opaque white.
 */
#pragma once
// Small value types shared by the scene, the interface toolkit and the data format.

#include <cmath>

namespace engine {

struct Vector2 {
    float x = 0, y = 0;
    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    // Compares components exactly, with no tolerance, so two results that differ only by rounding
    // are unequal.
    friend bool operator==(Vector2, Vector2) = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vector3, Vector3) = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static Vector3 One() { return {1, 1, 1}; }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(Vector4, Vector4) = default;
};

// RGBA, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
    static Color White() { return {1, 1, 1, 1}; }
    static Color Black() { return {0, 0, 0, 1}; }
    // Transparent black: alpha is 0, unlike Black, which is opaque.
    static Color Clear() { return {0, 0, 0, 0}; }
};

// Axis-aligned rectangle: position of the bottom-left corner, then width and height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(Rect, Rect) = default;
    bool Contains(Vector2 p) const {
        // Left and bottom edges count as inside, right and top edges do not. With x 0 and width
        // 10, a point at 0 is in and one at 10 is out, so rectangles side by side never both claim
        // a point on their shared edge.
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
};

}  // namespace engine
