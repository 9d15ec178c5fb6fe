#pragma once
// LetterSpace: a mesh effect on a text that adds `space` hundredths of the font size between
// its letters. Each line is shifted back by its alignment (none for left, half for centred,
// all for right alignments) so that it stays aligned. Letters are the text's characters (code
// points) with quad i of the mesh being character i; line breaks count as characters.
//
// Without a text on the object the warning "LetterSpace Missing Text Componet" is logged and
// the mesh is left as it is; so is a mesh with fewer quads than the text has characters.
// NOT thread safe: main thread only.

#include <vector>

#include "engine/ui/Graphic.h"

namespace host {

class LetterSpace : public engine::BaseMeshEffect {
public:
    float space() const { return m_space; }
    // Non-finite values are ignored; a change rebuilds the text's mesh.
    void SetSpace(float value);

    void ModifyVertices(std::vector<engine::UIVertex>& vertices) override;

    float m_space = 0;
};

}  // namespace host
