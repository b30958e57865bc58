// The parameter panels: one control per global parameter, grouped as the machine groups
// them, every value shown and read in its unit by the engine's own conversions.
import { Unit } from './zu-engine.js';

// Short labels inside a panel that already names the oscillator or the filter.
const kLabels = {
  Cut: 'Cutoff', Emph: 'Emphasis', Envelope: 'Env amount', KeyTrack: 'Key track',
  Double: 'Double', DblPitch: 'Dbl pitch', DblPitchLin: 'Dbl detune',
};

function labelOf(name) {
  const bare = name.replace(/^(Osc[12]|Filter1|Filter)(?=[A-Z])/, '');
  return kLabels[bare] ?? bare;
}

// A slider over the raw values (whose curves the engine knows: the cutoff and the times
// are already spread by ratio) with the value written in its unit beside it.
class ValueControl {
  constructor(engine, parameter, onChange) {
    this.engine = engine;
    this.parameter = parameter;
    this.onChange = onChange;
    const row = document.createElement('div');
    row.className = 'control';
    const id = `control-${parameter.name}`;
    row.innerHTML = `<label for="${id}"></label><input id="${id}" type="range"><input type="text" spellcheck="false">`;
    [this.label, this.slider, this.text] = row.children;
    this.label.textContent = labelOf(parameter.name);
    this.label.title = `${parameter.name}: ${parameter.range}. Double-click for the default, ` +
                       `${engine.written(parameter.index, parameter.defaultValue)}.`;
    Object.assign(this.slider, { min: parameter.min, max: parameter.max, step: 1 });
    this.slider.dataset.parameter = parameter.name;
    this.text.dataset.parameter = parameter.name;
    this.text.setAttribute('aria-label', `${parameter.name} in ${parameter.symbol || 'plain numbers'}`);
    this.slider.addEventListener('input', () => this.change(Number(this.slider.value)));
    this.text.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') this.readText();
      if (event.key === 'Escape') this.show(this.raw);
    });
    this.text.addEventListener('change', () => this.readText());
    this.label.addEventListener('dblclick', () => this.change(parameter.defaultValue));
    this.element = row;
  }

  readText() {
    const answer = this.engine.read(this.parameter.index, this.text.value.trim());
    if (answer.problem) {
      this.text.classList.add('refused');
      this.text.title = answer.problem;
      return;
    }
    this.change(answer.raw);
  }

  change(raw) {
    this.show(raw);
    this.onChange(this.parameter.index, raw);
  }

  // Shows a raw value without telling anyone.
  show(raw) {
    const { engine, parameter } = this;
    this.raw = raw;
    this.slider.value = raw;
    this.text.value = engine.written(parameter.index, raw);
    this.text.classList.remove('refused');
    this.text.title = `raw ${raw}; the machine shows ${engine.display(parameter.index, raw)}`;
    this.slider.title = this.text.title;
    this.element.classList.toggle('changed', raw !== parameter.defaultValue);
  }
}

// A row of buttons, one per named choice.
class ChoiceControl {
  constructor(engine, parameter, onChange) {
    this.parameter = parameter;
    const row = document.createElement('div');
    row.className = 'control';
    const label = document.createElement('label');
    label.textContent = labelOf(parameter.name);
    label.title = `${parameter.name}: ${parameter.choices.join(', ')}`;
    const choices = document.createElement('div');
    choices.className = 'choices';
    choices.setAttribute('role', 'group');
    choices.setAttribute('aria-label', parameter.name);
    this.buttons = parameter.choices.map((name, i) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.dataset.parameter = parameter.name;
      button.dataset.raw = parameter.min + i;
      button.title = `${parameter.name}=${name} (raw ${parameter.min + i}; the machine shows ` +
                     `${engine.display(parameter.index, parameter.min + i)})`;
      button.addEventListener('click', () => {
        this.show(parameter.min + i);
        onChange(parameter.index, parameter.min + i);
      });
      choices.append(button);
      return button;
    });
    row.append(label, choices);
    this.element = row;
  }

  show(raw) {
    this.raw = raw;
    this.buttons.forEach((button, i) => button.setAttribute('aria-pressed', String(this.parameter.min + i === raw)));
  }
}

// The panels, in the order of the global block: each group gets a panel, and a group
// "X envelope" sits inside X's panel where there is one.
export function buildPanels(container, engine, parameters, onChange) {
  const controls = [];
  const panels = new Map();
  const groups = [...new Set(parameters.map((p) => p.group))];
  for (const group of groups) {
    const base = group.replace(/ envelope$/, '');
    let panel = panels.get(base);
    if (!panel) {
      panel = document.createElement('section');
      panel.className = 'panel';
      panel.dataset.group = group;
      panel.innerHTML = '<h2></h2>';
      panel.firstChild.textContent = group;
      container.append(panel);
      panels.set(group, panel);
    } else {
      const heading = document.createElement('h3');
      heading.textContent = base.startsWith('Oscillator') ? 'Level envelope' : 'Envelope';
      panel.append(heading);
    }
    for (const parameter of parameters.filter((p) => p.group === group)) {
      const Kind = parameter.unit === Unit.choice ? ChoiceControl : ValueControl;
      const control = new Kind(engine, parameter, onChange);
      controls[parameter.index] = control;
      panel.append(control.element);
    }
  }
  return { controls, panels };
}
