-- The sample's card: a pooled interface object with its label (a Text) and icon wired in the
-- template. Each card counts its frames while "openUpdate" is on; the pool restarts it (restart)
-- each time it comes out again.

CardView = {}

function CardView:start(param)
    self.id = param and param.id or 0
    self.updates = 0
    self.starts = (self.starts or 0) + 1
end

function CardView:restart(param)
    self.id = param and param.id or self.id
    self.updates = 0
    self.restarts = (self.restarts or 0) + 1
end

function CardView:update()
    self.updates = self.updates + 1
end

function CardView:lateUpdate()
end

function CardView:ondestroy()
    self.destroyed = true
end

function CardView:onAnimEvent(name)
end

-- The line a card logs: its id, its frame count and its injected label's name.
function CardView:report()
    return string.format("card %d counted %d updates (label %s, icon %s)", self.id, self.updates,
        self.Label.name, self.Icon.name)
end
