-- The toolkit's properties as a game script sets them, read back through the same face.

local function near(a, b) return math.abs(a - b) < 1e-4 end
local function sameColor(c, r, g, b, a)
    return near(c.r, r) and near(c.g, g) and near(c.b, b) and near(c.a, a)
end

local canvas = GameObject.new("Canvas")
LuaCall.AddComponent(canvas, "Canvas")

local function child(name, type)
    local go = GameObject.new(name)
    go.transform:SetParent(canvas.transform, false)
    return LuaCall.AddComponent(go, type)
end

-- Text: text and colour (a Color value back).
local label = child("Label", "Text")
label.text = "开始游戏"
label.color = Color.new(1, 0.5, 0, 1)
check(label.text == "开始游戏", "text reads back: " .. label.text)
check(getmetatable(label.color) == Color, "colour is a Color value")
check(sameColor(label.color, 1, 0.5, 0, 1), "colour reads back: " .. tostring(label.color))
check(label.gameObject:GetComponent("Text") == label, "the same component reads equal")

-- Image: sprite, colour and fill (clamped to 0..1).
local image = child("Icon", "Image")
local texture = LuaCall.LoadTexture("no/such/texture")
check(texture == nil, "an unknown texture is nil")
image.color = Color.new(0, 1, 0, 0.5)
image.fillAmount = 0.25
check(sameColor(image.color, 0, 1, 0, 0.5), "image colour: " .. tostring(image.color))
check(near(image.fillAmount, 0.25), "fill amount")
image.fillAmount = 3
check(image.fillAmount == 1, "fill amount is clamped")
image.sprite = nil
check(image.sprite == nil, "no sprite")

-- RawImage: a texture made by the host (a capture of nothing is nil; a watermark file is not
-- needed here), and nil.
local raw = child("Raw", "RawImage")
raw.texture = nil
check(raw.texture == nil, "no texture")
local ok, err = pcall(function() raw.texture = label end)
check(not ok and tostring(err):find("Texture2D"), "a wrong value names the type: " .. tostring(err))

-- Button: click handlers, run in order, and interactable.
local button = child("Button", "Button")
local clicks = 0
button.onClick:AddListener(function() clicks = clicks * 10 end)
button.onClick:AddListener(function() clicks = clicks + 1 end)
check(button.onClick.listenerCount == 2, "two handlers")
button.onClick:Invoke()
check(clicks == 1, "the handlers ran in order: " .. clicks)
clicks = 11
local extra = function() clicks = clicks + 100 end
button.onClick:AddListener(extra)
button.onClick:AddListener(extra)
button.onClick:RemoveListener(extra)
check(button.onClick.listenerCount == 2, "RemoveListener removes that function's handlers")
button.onClick:RemoveListener(function() end)
check(button.onClick.listenerCount == 2, "an unknown function removes nothing")
button.interactable = false
check(button.interactable == false, "interactable reads back")
button.onClick:RemoveAllListeners()
button.onClick:Invoke()
check(clicks == 11, "no handlers after RemoveAllListeners")

-- Dropdown: options from texts and tables, value clamped, change handler with the value.
local dropdown = child("Choice", "Dropdown")
dropdown.options = {"第一", {text = "第二"}, "第三"}
local options = dropdown.options
check(#options == 3 and options[2].text == "第二", "options read back")
local chosen
dropdown.onValueChanged:AddListener(function(v) chosen = v end)
dropdown.value = 2
check(dropdown.value == 2 and chosen == 2, "value and handler: " .. tostring(chosen))
local other = function() chosen = -1 end
dropdown.onValueChanged:AddListener(other)
dropdown.onValueChanged:RemoveListener(other)
dropdown.value = 0
check(chosen == 0, "the removed handler did not run: " .. tostring(chosen))
dropdown.value = 2
dropdown.value = 9
check(dropdown.value == 2, "value clamped to the options: " .. dropdown.value)
dropdown:ClearOptions()
check(#dropdown.options == 0, "options cleared")
ok, err = pcall(function() dropdown.options = {1} end)
check(not ok and tostring(err):find("options%[1%]"), "a bad option is named: " .. tostring(err))

-- ScrollRect: normalised position as a Vector2.
local scrollObject = GameObject.new("Scroll")
scrollObject.transform:SetParent(canvas.transform, false)
local content = GameObject.new("Content")
content.transform:SetParent(scrollObject.transform, false)
local scroll = LuaCall.AddComponent(scrollObject, "ScrollRect")
check(getmetatable(scroll.normalizedPosition) == Vector2, "normalised position is a Vector2")
scroll.verticalNormalizedPosition = 0.5
check(scroll.verticalNormalizedPosition >= 0, "vertical position readable")

-- CanvasGroup: alpha clamped.
local group = LuaCall.AddComponent(canvas, "CanvasGroup")
group.alpha = 0.4
check(near(group.alpha, 0.4), "alpha reads back")
group.alpha = -1
check(group.alpha == 0, "alpha clamped to 0")

-- Cameras: Camera.main and the projections, as Vector3 values.
local eye = GameObject.new("Eye")
local cam = LuaCall.AddComponent(eye, "Camera")
check(Camera.main == nil, "no main camera without the tag")
local p = cam:WorldToViewportPoint(Vector3.new(0, 0, 10))
check(getmetatable(p) == Vector3 and near(p.x, 0.5) and near(p.y, 0.5) and near(p.z, 10),
      "viewport point of the view centre: " .. tostring(p))
local s = cam:WorldToScreenPoint(Vector3.new(0, 0, 10))
check(near(s.x, cam.pixelWidth / 2), "screen point of the view centre: " .. tostring(s))
check(GTools.isInCameraView(cam, Vector3.new(0, 0, 10)), "in view")
check(not GTools.IsBoundsInCameraSight(cam, Bounds.new(Vector3.new(0, 0, -10), Vector3.new(1, 1, 1))),
      "a box behind the camera is not seen")
ok, err = pcall(GTools.isInCameraView, label, Vector3.new(0, 0, 1))
check(not ok and tostring(err):find("Camera"), "a text is not a camera: " .. tostring(err))

-- Materials: a mesh renderer's material with its shader looked up again.
local renderer = LuaCall.AddComponent(eye, "MeshRenderer")
renderer.sharedMaterial = Material.new(Shader.Find("Frame/UI/Grey"))
renderer.sharedMaterial.color = Color.new(0.2, 0.4, 0.6, 1)
check(sameColor(renderer.sharedMaterial.color, 0.2, 0.4, 0.6, 1), "material colour")
GTools.ResetShader(eye)
check(renderer.sharedMaterial.shader.name == "Frame/UI/Grey", "shader kept by name")
local filter = LuaCall.AddComponent(eye, "MeshFilter")
filter.sharedMesh = GTools.DrawRectangleMesh(2, 1)
check(filter.sharedMesh.vertexCount == 4, "the filter holds the mesh")
