#pragma once
// Mesh: what a graphic draws. Parallel vertex arrays (positions in the graphic's local space,
// colours, texture coordinates in 0..1 of the graphic's texture with v = 0 at the bottom) and
// a triangle list of vertex indices.
//
// Mesh modifiers work on the mesh in one of two ways:
//   - on the vertex stream (GetVertexStream / SetVertexStream): every triangle expanded into
//     its three vertices, so a quad built with AddQuad is six vertices, two triangles; the
//     effects that copy or shift letters and quads (outline, shadow, letter spacing) use it;
//   - on the mesh itself, by clearing and rebuilding it.
//
// A value type; no thread rules of its own.

#include <cstddef>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

// One vertex of the stream form.
struct UIVertex {
    Vector3 position;
    Color color = Color::White();
    Vector2 uv0;
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

class Mesh {
public:
    std::vector<Vector3> vertices;
    std::vector<Color> colors;
    std::vector<Vector2> uv;
    std::vector<int> triangles;  // three indices per triangle

    void Clear() {
        vertices.clear();
        colors.clear();
        uv.clear();
        triangles.clear();
    }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(triangles.size() / 3); }

    // Returns the index of the new vertex.
    int AddVertex(Vector3 position, Color color, Vector2 uv0) {
        vertices.push_back(position);
        colors.push_back(color);
        uv.push_back(uv0);
        return vertexCount() - 1;
    }
    int AddVertex(const UIVertex& v) { return AddVertex(v.position, v.color, v.uv0); }
    void AddTriangle(int a, int b, int c) { triangles.insert(triangles.end(), {a, b, c}); }
    // Four corners in order (bottom-left, top-left, top-right, bottom-right) as two triangles
    // (0, 1, 2) and (2, 3, 0).
    void AddQuad(const UIVertex (&quad)[4]) {
        const int first = vertexCount();
        for (const UIVertex& v : quad)
            AddVertex(v);
        AddTriangle(first, first + 1, first + 2);
        AddTriangle(first + 2, first + 3, first);
    }

    UIVertex VertexAt(int index) const { return {vertices[index], colors[index], uv[index]}; }

    // Every triangle as three vertices, in triangle order. Indices out of range are skipped
    // with their triangle.
    std::vector<UIVertex> GetVertexStream() const {
        std::vector<UIVertex> out;
        out.reserve(triangles.size());
        const int n = vertexCount();
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            const int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            out.push_back(VertexAt(a));
            out.push_back(VertexAt(b));
            out.push_back(VertexAt(c));
        }
        return out;
    }
    // Replaces the mesh by the stream: every three vertices one triangle (a trailing one or
    // two vertices are dropped).
    void SetVertexStream(const std::vector<UIVertex>& stream) {
        Clear();
        const std::size_t usable = stream.size() - stream.size() % 3;
        vertices.reserve(usable);
        colors.reserve(usable);
        uv.reserve(usable);
        triangles.reserve(usable);
        for (std::size_t i = 0; i < usable; ++i) {
            AddVertex(stream[i]);
            triangles.push_back(static_cast<int>(i));
        }
    }
};

}  // namespace engine
